#include "platform/settingsfile.h"

#include <QDataStream>
#include <QIODevice>
#include <QStringDecoder>
#include <QVariant>

#include <algorithm>
#include <vector>

namespace {

bool IsLineEnd(char c) {
    return c == '\n' || c == '\r';
}
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
int HexValue(uint c) {
    if (c >= '0' && c <= '9')
        return int(c - '0');
    if (c >= 'a' && c <= 'f')
        return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return int(c - 'A' + 10);
    return -1;
}
int OctalValue(char c) {
    return c >= '0' && c <= '7' ? c - '0' : -1;
}

// One line of the format: from its first character that is no white space to a line end or a ';'
// (a comment follows) outside quotes; a backslash keeps the character after it, a line end too.
struct Line {
    QByteArrayView text;
    qsizetype equals = -1; // the first "=" outside quotes
};

std::vector<Line> Lines(QByteArrayView data) {
    std::vector<Line> lines;
    const qsizetype n = data.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && (IsBlank(data[i]) || IsLineEnd(data[i])))
            ++i;
        if (i < n && data[i] == ';') {
            while (i < n && !IsLineEnd(data[i]))
                ++i;
            continue;
        }
        const qsizetype start = i;
        qsizetype equals = -1;
        bool quoted = false;
        while (i < n) {
            const char c = data[i];
            if (c == '\\') {
                if (++i < n) {
                    const char kept = data[i++];
                    if (i < n && IsLineEnd(kept) && IsLineEnd(data[i]) && data[i] != kept)
                        ++i;
                }
                continue;
            }
            if (c == '"')
                quoted = !quoted;
            else if (!quoted && c == '=' && equals < 0)
                equals = i - start;
            else if (!quoted && (IsLineEnd(c) || c == ';'))
                break;
            ++i;
        }
        if (i > start)
            lines.push_back({data.sliced(start, i - start), equals});
    }
    return lines;
}

QString UnescapeAnyKey(QByteArrayView text);

// A character that a key keeps as it is in the file.
bool IsPlainKeyChar(ushort c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

// "%XX" and "%UXXXX" stand for a character, "\" for "/"; `prefix` goes first.
QString UnescapeKey(QByteArrayView text, const QString &prefix = QString()) {
    // Most keys are plain letters and separators: those are taken over as they are.
    bool plain = true;
    for (const char c : text)
        plain = plain && (IsPlainKeyChar(uchar(c)) || c == '\\');
    if (plain) {
        QString key(prefix.size() + text.size(), Qt::Uninitialized);
        QChar *out = key.data();
        for (const QChar c : prefix)
            *out++ = c;
        for (const char c : text)
            *out++ = c == '\\' ? u'/' : QChar(uchar(c));
        return key;
    }
    return prefix + UnescapeAnyKey(text);
}

QString UnescapeAnyKey(QByteArrayView text) {
    const QString decoded = QString::fromUtf8(text);
    QString key;
    key.reserve(decoded.size());
    for (qsizetype i = 0; i < decoded.size();) {
        const QChar c = decoded[i];
        if (c == u'\\') {
            key += u'/';
            ++i;
            continue;
        }
        if (c == u'%' && i + 1 < decoded.size()) {
            const qsizetype first = decoded[i + 1] == u'U' ? i + 2 : i + 1;
            const qsizetype digits = first == i + 2 ? 4 : 2;
            bool ok = false;
            const ushort code = first + digits <= decoded.size()
                                    ? QStringView(decoded).sliced(first, digits).toUShort(&ok, 16)
                                    : 0;
            if (ok) {
                key += QChar(code);
                i = first + digits;
                continue;
            }
        }
        key += c;
        ++i;
    }
    return key;
}

void EscapeKey(QStringView key, QByteArray &text) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    const qsizetype at = text.size();
    text.resize(at + key.size() * 6); // the longest escape, "%UXXXX", for each
    char *out = text.data() + at;
    for (const QChar qc : key) {
        const ushort c = qc.unicode();
        if (c == '/') {
            *out++ = '\\';
        } else if (IsPlainKeyChar(c)) {
            *out++ = char(c);
        } else if (c <= 0xFF) {
            *out++ = '%';
            *out++ = Hex[c >> 4];
            *out++ = Hex[c & 15];
        } else {
            *out++ = '%';
            *out++ = 'U';
            for (int shift = 12; shift >= 0; shift -= 4)
                *out++ = Hex[(c >> shift) & 15];
        }
    }
    text.resize(out - text.constData());
}

QByteArray EscapeKey(QStringView key) {
    QByteArray text;
    text.reserve(key.size() * 3 / 2);
    EscapeKey(key, text);
    return text;
}

QStringView SectionView(const QString &key) {
    const qsizetype slash = key.indexOf(u'/');
    return slash < 0 ? QStringView() : QStringView(key).first(slash);
}

QString SectionOf(const QString &key) {
    const qsizetype slash = key.indexOf(u'/');
    return slash < 0 ? QString() : key.left(slash);
}

} // namespace

SettingsText SettingsText::Parse(QByteArrayView data, bool *formatError) {
    SettingsText ini;
    bool bad = false;
    if (data.startsWith("\xef\xbb\xbf"))
        data = data.sliced(3);
    QString section; // empty, or the section's name and "/"
    for (const Line &line : Lines(data)) {
        if (line.text.startsWith('[')) {
            const qsizetype close = line.text.indexOf(']');
            bad = bad || close < 0;
            const QByteArrayView name = (close < 0 ? line.text : line.text.first(close)).sliced(1).trimmed();
            const QByteArray lower = name.toByteArray().toLower();
            if (lower == "general")
                section.clear();
            else
                section =
                    (lower == "%general" ? QString::fromLatin1(name.sliced(1)) : UnescapeKey(name)) + u'/';
            continue;
        }
        if (line.equals < 0) {
            bad = true;
            continue;
        }
        const QString key = UnescapeKey(line.text.first(line.equals).trimmed(), section);
        ini.NoteSection(key);
        // A file this program wrote has its keys in order: each goes at the end.
        QByteArray value = line.text.sliced(line.equals + 1).toByteArray();
        if (ini.entries_.isEmpty() || ini.entries_.lastKey() < key)
            ini.entries_.insert(ini.entries_.cend(), key, std::move(value));
        else
            ini.entries_.insert(key, std::move(value));
    }
    if (formatError)
        *formatError = bad;
    return ini;
}

void SettingsText::NoteSection(const QString &key) {
    if (!sections_.isEmpty() && SectionView(key) == QStringView(sections_.last()))
        return;
    const QString section = SectionOf(key);
    if (!known_.contains(section)) {
        known_.insert(section, sections_.size());
        sections_.append(section);
    }
}

QByteArray SettingsText::Bytes() const {
    // One pass over the entries, each section's lines gathered on their own; the entries of a
    // named section are one run of the map ("S/..." keys sort together), those of no section
    // may be several.
    QHash<QString, QByteArray> lines;
    QStringList fresh;
    QByteArray *into = nullptr;
    QStringView current;
    qsizetype skip = 0;
    for (auto i = entries_.cbegin(); i != entries_.cend(); ++i) {
        const QStringView section = SectionView(i.key());
        if (!into || section != current) {
            const QString name = section.toString();
            if (!lines.contains(name) && !known_.contains(name))
                fresh.append(name);
            into = &lines[name];
            current = QStringView(i.key()).first(section.size());
            skip = section.isEmpty() ? 0 : section.size() + 1;
        }
        EscapeKey(QStringView(i.key()).sliced(skip), *into);
        *into += '=';
        *into += i.value();
        *into += '\n';
    }
    // The sections the file had keep their order; new ones follow by name, as QSettings puts them.
    std::sort(fresh.begin(), fresh.end());
    QStringList order;
    order.reserve(lines.size());
    for (const QString &section : sections_)
        if (lines.contains(section))
            order.append(section);
    order += fresh;

    qsizetype size = 0;
    for (const QByteArray &l : std::as_const(lines))
        size += l.size() + 8;
    QByteArray text;
    text.reserve(size);
    for (const QString &section : order) {
        if (!text.isEmpty())
            text += '\n';
        const QByteArray name = EscapeKey(section);
        if (name.isEmpty())
            text += "[General]\n";
        else if (name.toLower() == "general")
            text += "[%General]\n";
        else
            text += '[' + name + "]\n";
        text += lines.value(section);
    }
    return text;
}

void SettingsText::Set(const QString &key, const QString &value) {
    entries_.insert(key, EncodeValue(value));
}

void SettingsText::Remove(const QString &key) {
    entries_.remove(key);
    const QString under = key + u'/';
    for (auto i = entries_.lowerBound(under); i != entries_.end() && i.key().startsWith(under);)
        i = entries_.erase(i);
}

std::optional<QString> SettingsText::Value(const QString &key) const {
    const auto i = entries_.constFind(key);
    if (i == entries_.cend())
        return std::nullopt;
    return DecodeValue(*i);
}

// A text that begins with "@" gets another one, so that it is not taken for a value of another
// type, and one with a null character in it is marked as a text; control characters are escaped (a character
// after "\x.." or "\0" that would extend the escape is escaped too); quotes keep a text with ",", ";" or "="
// in it, or a space at either end.
QByteArray SettingsText::EncodeValue(const QString &value) {
    const QString text = value.contains(QChar::Null) ? QStringLiteral("@String(") + value + u')'
                         : value.startsWith(u'@')    ? QStringLiteral("@") + value
                                                     : value;
    QString escaped;
    escaped.reserve(text.size());
    bool quote = false;
    bool escapeHexDigit = false;
    for (const QChar qc : text) {
        const ushort c = qc.unicode();
        if (c == ';' || c == ',' || c == '=')
            quote = true;
        if (escapeHexDigit && HexValue(c) >= 0) {
            escaped += QStringLiteral("\\x") + QString::number(c, 16);
            continue;
        }
        escapeHexDigit = false;
        switch (c) {
        case '\0':
            escaped += QStringLiteral("\\0");
            escapeHexDigit = true;
            break;
        case '\a':
            escaped += QStringLiteral("\\a");
            break;
        case '\b':
            escaped += QStringLiteral("\\b");
            break;
        case '\f':
            escaped += QStringLiteral("\\f");
            break;
        case '\n':
            escaped += QStringLiteral("\\n");
            break;
        case '\r':
            escaped += QStringLiteral("\\r");
            break;
        case '\t':
            escaped += QStringLiteral("\\t");
            break;
        case '\v':
            escaped += QStringLiteral("\\v");
            break;
        case '"':
        case '\\':
            escaped += u'\\';
            escaped += qc;
            break;
        default:
            if (c <= 0x1F) {
                escaped += QStringLiteral("\\x") + QString::number(c, 16);
                escapeHexDigit = true;
            } else {
                escaped += qc;
            }
        }
    }
    QByteArray bytes = escaped.toUtf8();
    if (quote || bytes.startsWith(' ') || bytes.endsWith(' '))
        bytes = '"' + bytes + '"';
    return bytes;
}

namespace {
// How many arguments QSettings finds in "@Rect(...)" and its kind: a blank or ")" ends each one.
qsizetype ArgumentCount(QStringView text, qsizetype open) {
    qsizetype n = 0;
    for (const QChar c : text.sliced(open + 1))
        n += c == u' ' || c == u')' ? 1 : 0;
    return n;
}
} // namespace

// The escapes, quotes and spaces undone, as QSettings reads them: the UTF-8 of the text between
// escapes and quotes is one stream (a character split by a quote is whole, an unfinished one at
// the end is dropped), and after a backslash that ends the text no blank is cut. A "," is kept as
// text: the lists of QSettings are no value of this program.
std::optional<QString> SettingsText::DecodeValue(QByteArrayView written) {
    static constexpr char Escapes[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                          {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                          {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text;
    const qsizetype n = written.size();
    qsizetype i = 0;
    qsizetype keep = 0; // trailing blanks are cut back to here, unless a quote was seen
    bool quoted = false;
    bool wasQuoted = false;
    bool cut = true;
    const auto skipBlanks = [&] {
        while (i < n && IsBlank(written[i]))
            ++i;
        keep = text.size();
    };
    skipBlanks();
    while (i < n) {
        const char c = written[i];
        if (c == '\\') {
            if (++i >= n) {
                cut = false;
                break;
            }
            const char e = written[i++];
            bool simple = false;
            for (const auto &[letter, code] : Escapes)
                if (e == letter) {
                    text += QLatin1Char(code);
                    simple = true;
                }
            if (!simple && e == 'x' && i < n && HexValue(uchar(written[i])) >= 0) {
                char16_t code = 0;
                while (i < n && HexValue(uchar(written[i])) >= 0)
                    code = char16_t(code * 16 + HexValue(uchar(written[i++])));
                text += QChar(code);
            } else if (!simple && OctalValue(e) >= 0) {
                char16_t code = char16_t(OctalValue(e));
                while (i < n && OctalValue(written[i]) >= 0)
                    code = char16_t(code * 8 + OctalValue(written[i++]));
                text += QChar(code);
            } else if (!simple && IsLineEnd(e) && i < n && IsLineEnd(written[i]) && written[i] != e) {
                ++i; // a line end kept in the value: nothing of it is text
            }
            keep = text.size();
        } else if (c == '"') {
            ++i;
            wasQuoted = true;
            quoted = !quoted;
            if (!quoted)
                skipBlanks();
        } else {
            qsizetype j = i + 1;
            while (j < n && written[j] != '\\' && written[j] != '"')
                ++j;
            text += utf8(written.sliced(i, j - i));
            i = j;
        }
    }
    if (!wasQuoted && cut) {
        qsizetype end = text.size();
        while (end > keep && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
            --end;
        text.truncate(end);
    }

    if (text.startsWith(u'@')) {
        if (text.endsWith(u')')) {
            if (text.startsWith(QLatin1String("@ByteArray(")))
                return QString::fromUtf8(QStringView(text).sliced(11).chopped(1).toLatin1());
            if (text.startsWith(QLatin1String("@String(")))
                return text.sliced(8).chopped(1);
            if (text.startsWith(QLatin1String("@Variant(")) || text.startsWith(QLatin1String("@DateTime("))) {
                const bool dateTime = text.at(1) == u'D';
                QByteArray bytes = QStringView(text).sliced(dateTime ? 10 : 9).toLatin1();
                QDataStream stream(&bytes, QIODevice::ReadOnly);
                stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
                QVariant value;
                stream >> value;
                if (value.typeId() == QMetaType::QString)
                    return value.toString();
                return std::nullopt;
            }
            if ((text.startsWith(QLatin1String("@Rect(")) && ArgumentCount(text, 5) == 4) ||
                (text.startsWith(QLatin1String("@Size(")) && ArgumentCount(text, 5) == 2) ||
                (text.startsWith(QLatin1String("@Point(")) && ArgumentCount(text, 6) == 2) ||
                text == QLatin1String("@Invalid()"))
                return std::nullopt;
        }
        if (text.startsWith(QLatin1String("@@")))
            return text.sliced(1);
    }
    return text;
}

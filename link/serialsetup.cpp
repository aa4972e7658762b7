/*
 * Runs the communications setup window, which edits the serial link's settings, keeps them in the
 * settings store, opens the line's port with them and tests it. FormShow loads the stored values
 * into the globals and then into the controls. Accept copies the controls back into the globals,
 * reopens the port and saves. Cancel reloads the stored values and, if the link was online when
 * the window opened, reopens the port with them. The `edited_` set records which controls the user
 * has touched, so a refresh on reactivation leaves those controls alone. Test borrows a line turn
 * and reads one register up to ten times on the typed station, filling the bar as it goes.
 */
#include "link/serialsetup.h"

#include "link/linkhooks.h"
#include "link/registers.h"
#include "link/scheduler.h"
#include "link/serial.h"
#include "model/drivetimers.h"
#include "model/vardrive.h"
#include "platform/digital.h"
#include "platform/messages.h"
#include "platform/services.h"
#include "platform/settings.h"
#include "platform/system.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

// Set by each dialog as it is built, and cleared only by that same dialog's destructor.
TSerialsetup *Serialsetup = nullptr;

namespace {
// Both Load_baud and Save_baud open the store under this key and use its "SETUP" section.
const char *const LinkSettingsKey = "SOFTWARE\\ORVI\\K7\\COM\\SETTINGS";
} // namespace

// Port is the scheduler's link port and COMM1 is that port's serial device. The lights watch
// COMM1, and scheduler_ is what lets Test ask for a turn of the line.
TSerialsetup::TSerialsetup(LinkScheduler &line, QWidget *parent)
    : QDialog(parent), Port(line.Port()), COMM1(line.Port().Device()), scheduler_(&line) {
    setObjectName(QStringLiteral("Serialsetup"));
    setWindowTitle(QStringLiteral("Communications Setup"));
    BuildControls();
    ScaleForm(this, 96);
    Serialsetup = this;
}

// The pointer is cleared only if it still names this dialog, so a newer dialog's registration
// survives.
TSerialsetup::~TSerialsetup() {
    if (Serialsetup == this)
        Serialsetup = nullptr;
}

// ---- The window

namespace {
QLabel *Caption(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    return label;
}

// These lists cannot be edited, so each current index is always one of the given items.
QComboBox *List(const char *name, const QStringList &items, QWidget *parent) {
    auto *box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->addItems(items);
    box->setEditable(false);
    return box;
}

// The width allows for three more digits than fit, plus 12 pixels; with 3 characters that is six
// widths of '0' plus 12. The maximum length limits how many characters can be typed or pasted.
QLineEdit *NumberEdit(const char *name, int characters, QWidget *parent) {
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(characters);
    edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * (characters + 3) + 12);
    return edit;
}

// Text of an edit as a number; false when it is none.
bool EditNumber(const QLineEdit *edit, int &value) {
    bool ok = false;
    // Surrounding spaces are trimmed first. When the text is no number, toInt leaves value at 0
    // and ok at false.
    value = edit->text().trimmed().toInt(&ok);
    return ok;
}

// CheckRange, TakeSettings and TestComClick show these texts. Their checks are 1 to 254 for the
// address, 5 to 2000 for the response delay and 0 to 100 for the transmission delay.
const char *const AddressWarning = "Address ranges from 1 - MAX_INVERTER_NETWORK";
const char *const ResponseWarning = "Response delay range 5 - 2000 ms";
const char *const TransmitWarning = "Transmission delay range 0 - 100 ms";
} // namespace

// Creates the whole widget tree, each widget parented into the dialog, and wires it up. The custom
// hint with only a title hint leaves no close button, so the window closes through Accept, Cancel
// or Escape.
void TSerialsetup::BuildControls() {
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint);

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    auto *page = new QWidget(PageControl);
    page->setObjectName(QStringLiteral("SerialModbus"));
    PageControl->addTab(page, QStringLiteral("Serial MODBUS"));

    auto *typeGroup = new QGroupBox(QStringLiteral(" Connection Type "), page);
    typeGroup->setObjectName(QStringLiteral("ConnectionType"));
    RS232L = new QRadioButton(QStringLiteral("RS232 Direct link"), typeGroup);
    RS232L->setObjectName(QStringLiteral("RS232L"));
    RS422L = new QRadioButton(QStringLiteral("RS422 (4-Wire)"), typeGroup);
    RS422L->setObjectName(QStringLiteral("RS422L"));
    RS485L = new QRadioButton(QStringLiteral("RS485 (2 Wire multi-drop)"), typeGroup);
    RS485L->setObjectName(QStringLiteral("RS485L"));
    // Only a starting choice: ShowSettings(true) sets the three buttons from ConnectionType each
    // time the window is shown.
    RS232L->setChecked(true);
    auto *typeLayout = new QVBoxLayout(typeGroup);
    typeLayout->addWidget(RS232L);
    typeLayout->addWidget(RS422L);
    typeLayout->addWidget(RS485L);

    auto *commGroup = new QGroupBox(QStringLiteral(" Communication Settings "), page);
    commGroup->setObjectName(QStringLiteral("CommunicationSettings"));
    QStringList ports;
    // Eight entries, Com1 to Com8. Their indexes 0 to 7 match the PORT range and the eight slots
    // of devices_.
    for (int i = 1; i <= 8; ++i)
        ports << QStringLiteral("Com%1").arg(i);
    Comport = List("Comport", ports, commGroup);
    DEVICE = new QLineEdit(commGroup);
    DEVICE->setObjectName(QStringLiteral("DEVICE"));
    DEVICE->setToolTip(QStringLiteral("Serial device this port stands for"));
    // Wide enough for the name a USB adapter has under /dev/serial/by-id, whole.
    DEVICE->setMinimumWidth(DEVICE->fontMetrics().horizontalAdvance(QStringLiteral(
                                "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0")) +
                            24);
    // The index, 0 to 3, is what is stored as BAUDRATE, and ComBaudRate turns it into a rate.
    BAUDR = List(
        "BAUDR",
        {QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400")},
        commGroup);
    // Index 0 or 1 stands for ComStopBits 1 or 2, that is index + 1.
    STOPBITS = List("STOPBITS", {QStringLiteral("1 Stop Bit"), QStringLiteral("2 Stop Bits")}, commGroup);
    PARITY = List("PARITY",
                  {QStringLiteral("No Parity"), QStringLiteral("Odd Parity"), QStringLiteral("Even Parity")},
                  commGroup);
    // Eight bits comes first, so index 0 is 8 bits and index 1 is 7 bits. The code maps by the
    // text or by ComDataBits == 7, never by the index as a count.
    DATAFORMAT = List("DATAFORMAT", {QStringLiteral("8 Bits"), QStringLiteral("7 Bits")}, commGroup);
    auto *commLayout = new QGridLayout(commGroup);
    auto *portLabel = Caption(QStringLiteral("Communication Port"), commGroup);
    auto *deviceLabel = Caption(QStringLiteral("Device"), commGroup);
    auto *baudLabel = Caption(QStringLiteral("Baud Rate Setting (A164)"), commGroup);
    auto *stopLabel = Caption(QStringLiteral("Stop Bit Selection (A165)"), commGroup);
    auto *parityLabel = Caption(QStringLiteral("Parity Selection (A166)"), commGroup);
    auto *dataLabel = Caption(QStringLiteral("Data Format (A167)"), commGroup);
    portLabel->setBuddy(Comport);
    deviceLabel->setBuddy(DEVICE);
    baudLabel->setBuddy(BAUDR);
    stopLabel->setBuddy(STOPBITS);
    parityLabel->setBuddy(PARITY);
    dataLabel->setBuddy(DATAFORMAT);
    commLayout->addWidget(portLabel, 0, 0);
    commLayout->addWidget(Comport, 0, 1);
    commLayout->addWidget(deviceLabel, 1, 0);
    commLayout->addWidget(DEVICE, 1, 1);
    commLayout->addWidget(baudLabel, 2, 0);
    commLayout->addWidget(BAUDR, 2, 1);
    commLayout->addWidget(stopLabel, 3, 0);
    commLayout->addWidget(STOPBITS, 3, 1);
    commLayout->addWidget(parityLabel, 4, 0);
    commLayout->addWidget(PARITY, 4, 1);
    commLayout->addWidget(dataLabel, 5, 0);
    commLayout->addWidget(DATAFORMAT, 5, 1);
    commLayout->setColumnStretch(1, 1);

    auto *timingGroup = new QGroupBox(QStringLiteral(" Connection Timing  "), page);
    timingGroup->setObjectName(QStringLiteral("ConnectionTiming"));
    TRANSMIT_DELAY = NumberEdit("TRANSMIT_DELAY", 3, timingGroup);
    RESPONSE = NumberEdit("RESPONSE", 4, timingGroup);
    auto *timingLayout = new QGridLayout(timingGroup);
    timingLayout->addWidget(Caption(QStringLiteral("Transmission Delay:"), timingGroup), 0, 0);
    timingLayout->addWidget(TRANSMIT_DELAY, 0, 1);
    timingLayout->addWidget(Caption(QStringLiteral("ms."), timingGroup), 0, 2);
    timingLayout->addWidget(Caption(QStringLiteral("Response Delay:"), timingGroup), 1, 0);
    timingLayout->addWidget(RESPONSE, 1, 1);
    timingLayout->addWidget(Caption(QStringLiteral("ms."), timingGroup), 1, 2);
    timingLayout->setColumnStretch(3, 1);

    auto *addressGroup = new QGroupBox(QStringLiteral(" Address Selection "), page);
    addressGroup->setObjectName(QStringLiteral("AddressSelection"));
    Address = NumberEdit("Address", 3, addressGroup);
    auto *addressLayout = new QHBoxLayout(addressGroup);
    addressLayout->addWidget(Caption(QStringLiteral("Station Number (A163)"), addressGroup));
    addressLayout->addWidget(Address);
    addressLayout->addStretch();

    // The value is kept in ComRtsControl and stored under the "USB" item.
    USB = new QCheckBox(QStringLiteral("RTS Control"), page);
    USB->setObjectName(QStringLiteral("USB"));
    USB->setToolTip(QStringLiteral("Check when using an additional RS232 converter"));
    ECHOB = new QCheckBox(QStringLiteral("Echo Back"), page);
    ECHOB->setObjectName(QStringLiteral("ECHOB"));
    ECHOB->setToolTip(QStringLiteral("Software handles echo back information"));

    RxLight = new Led(page);
    RxLight->setObjectName(QStringLiteral("RxLight"));
    TxLight = new Led(page);
    TxLight->setObjectName(QStringLiteral("TxLight"));
    // Dark green is the colour at rest, and Flash switches a light to bright green for 60 ms. Each
    // new byte restarts the single-shot timer, so a light stays bright while traffic goes on.
    for (Led *light : {RxLight, TxLight})
        light->SetActiveColour(QColor(0, 150, 0));
    for (QTimer *t : {&rxFlash_, &txFlash_}) {
        t->setSingleShot(true);
        t->setInterval(60);
    }
    connect(&rxFlash_, &QTimer::timeout, this, [this] { RxLight->SetActiveColour(QColor(0, 150, 0)); });
    connect(&txFlash_, &QTimer::timeout, this, [this] { TxLight->SetActiveColour(QColor(0, 150, 0)); });
    // A successful test read adds 10, so ten good reads fill the 0 to 100 range.
    PBAR1 = new LedBar(page);
    PBAR1->setObjectName(QStringLiteral("PBAR1"));
    PBAR1->SetRange(0, 100);
    PBAR1->SetSegments(20);
    PBAR1->SetSections({{50, QColor(0, 200, 0)}, {75, QColor(230, 200, 0)}, {100, QColor(230, 0, 0)}});
    PBAR1->setMinimumHeight(18);
    TestCom = new QPushButton(QStringLiteral("&Test"), page);
    TestCom->setObjectName(QStringLiteral("TestCom"));
    auto *testStrip = new QHBoxLayout;
    testStrip->addWidget(RxLight);
    testStrip->addWidget(new QLabel(QStringLiteral("Rx"), page));
    testStrip->addWidget(TxLight);
    testStrip->addWidget(new QLabel(QStringLiteral("Tx"), page));
    testStrip->addWidget(PBAR1, 1);
    testStrip->addWidget(TestCom);

    // Carries the connection medium from the registry and back; never shown.
    MediumGroup = new QGroupBox(QStringLiteral("Connection Medium"), page);
    MediumGroup->setObjectName(QStringLiteral("ConnectionMedium"));
    const char *const media[4] = {"Direct Serial Link", "Modem Link", "Radio Link", "TCP/IP Connection"};
    auto *mediumLayout = new QVBoxLayout(MediumGroup);
    // A radio's index is the MEDIUM value 0 to 3. ShowSettings(true) checks one of them and
    // TakeConnectionType reads them back.
    for (int i = 0; i < 4; ++i) {
        MediumRadio[static_cast<std::size_t>(i)] =
            new QRadioButton(QString::fromLatin1(media[i]), MediumGroup);
        mediumLayout->addWidget(MediumRadio[static_cast<std::size_t>(i)]);
    }
    BaseAddress = new QLineEdit(MediumGroup);
    BaseAddress->setObjectName(QStringLiteral("BaseAddress"));
    mediumLayout->addWidget(BaseAddress);
    MediumGroup->hide();

    auto *pageLayout = new QGridLayout(page);
    pageLayout->addWidget(typeGroup, 0, 0);
    pageLayout->addWidget(timingGroup, 1, 0);
    pageLayout->addWidget(addressGroup, 2, 0);
    // The communication settings group spans rows 0 to 2 of the second column, beside the three
    // groups on the left.
    pageLayout->addWidget(commGroup, 0, 1, 3, 1);
    auto *checks = new QHBoxLayout;
    checks->addWidget(USB);
    checks->addWidget(ECHOB);
    checks->addStretch();
    pageLayout->addLayout(checks, 3, 0, 1, 2);
    pageLayout->addLayout(testStrip, 4, 0, 1, 2);
    pageLayout->setRowStretch(5, 1);

    HELP = new QPushButton(QStringLiteral("&Help"), this);
    HELP->setObjectName(QStringLiteral("HELP"));
    CANCEL = new QPushButton(QStringLiteral("&Cancel - Close Comm."), this);
    CANCEL->setObjectName(QStringLiteral("CANCEL"));
    OkBtn = new QPushButton(QStringLiteral("&Accept - Open Comm."), this);
    OkBtn->setObjectName(QStringLiteral("OkBtn"));
    // None of the buttons is a default, so Enter typed in an edit presses neither Accept nor
    // Cancel.
    for (QPushButton *b : {TestCom, HELP, CANCEL, OkBtn}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(HELP);
    buttons->addStretch();
    buttons->addWidget(CANCEL);
    buttons->addWidget(OkBtn);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl);
    layout->addLayout(buttons);

    // Reading order.
    setTabOrder(RS232L, RS422L);
    setTabOrder(RS422L, RS485L);
    setTabOrder(RS485L, TRANSMIT_DELAY);
    setTabOrder(TRANSMIT_DELAY, RESPONSE);
    setTabOrder(RESPONSE, Address);
    setTabOrder(Address, Comport);
    setTabOrder(Comport, DEVICE);
    setTabOrder(DEVICE, BAUDR);
    setTabOrder(BAUDR, STOPBITS);
    setTabOrder(STOPBITS, PARITY);
    setTabOrder(PARITY, DATAFORMAT);
    setTabOrder(DATAFORMAT, USB);
    setTabOrder(USB, ECHOB);
    setTabOrder(ECHOB, TestCom);
    setTabOrder(TestCom, HELP);
    setTabOrder(HELP, CANCEL);
    setTabOrder(CANCEL, OkBtn);

    // The filter on these three edits blocks keys that are not digits and checks the range when
    // focus moves.
    for (QLineEdit *edit : {Address, RESPONSE, TRANSMIT_DELAY})
        edit->installEventFilter(this);

    connect(OkBtn, &QPushButton::clicked, this, &TSerialsetup::OKBTNClick);
    connect(CANCEL, &QPushButton::clicked, this, &TSerialsetup::CANCELClick);
    connect(TestCom, &QPushButton::clicked, this, [this] { TestComClick(); });
    connect(HELP, &QPushButton::clicked, this, &TSerialsetup::HELPClick);
    // ComEchoBack changes as soon as the box is clicked. The port picks it up only through
    // SetEcho, which runs on show, Accept, Cancel and Test.
    connect(ECHOB, &QCheckBox::clicked, this, [](bool checked) { ComEchoBack = checked; });
    // Ticking RTS control calls the port's ClearDevice at once, before anything is accepted.
    connect(USB, &QCheckBox::clicked, this, [this] { Port.ClearDevice(); });
    // The lights flash with the port's traffic only while they are switched on.
    connect(&COMM1, &QSerialPort::readyRead, this, [this] { Flash(RxLight, rxFlash_); });
    connect(&COMM1, &QSerialPort::bytesWritten, this, [this] { Flash(TxLight, txFlash_); });
    connect(&Port, &LinkPort::FrameWritten, this, [this] { Flash(TxLight, txFlash_); });
    // Switching entries shows the device held in devices_ for the new entry, so a device typed for
    // another entry survives switching back and forth.
    connect(Comport, &QComboBox::currentIndexChanged, this, [this] { ShowDevice(); });
    // textEdited comes only from user typing, not from setText, so refilling an edit never marks
    // it as edited.
    for (QLineEdit *edit : {Address, RESPONSE, TRANSMIT_DELAY})
        connect(edit, &QLineEdit::textEdited, this,
                [this, edit](const QString &text) { KeepDigits(edit, text); });
    // activated comes only from a user choice, so the setCurrentIndex calls in ShowSettings leave
    // these lists unmarked.
    for (QComboBox *list : {Comport, BAUDR, STOPBITS, PARITY, DATAFORMAT})
        connect(list, &QComboBox::activated, this, [this, list] { edited_.insert(list); });
    for (QCheckBox *box : {USB, ECHOB})
        connect(box, &QCheckBox::clicked, this, [this, box] { edited_.insert(box); });
    // The trimmed text goes into the slot of the entry now selected. The range check skips the
    // store when no entry is selected (index -1).
    connect(DEVICE, &QLineEdit::textEdited, this, [this](const QString &text) {
        edited_.insert(DEVICE);
        const int i = Comport->currentIndex();
        if (i >= 0 && i < 8)
            devices_[static_cast<std::size_t>(i)] = text.trimmed();
    });

    // devices_ is the window's working copy of ComDevices; only TakeSettings writes it back.
    devices_ = ComDevices;
    ShowDevice();
    // The window is fixed at its size hint, but never smaller than 560 by 400.
    setFixedSize(sizeHint().expandedTo(QSize(560, 400))); // a fixed border
}

void TSerialsetup::ShowDevice() {
    const int i = Comport->currentIndex();
    // An index outside 0 to 7 shows an empty device.
    const QString device = i >= 0 && i < 8 ? devices_[static_cast<std::size_t>(i)] : QString();
    if (DEVICE->text() != device)
        DEVICE->setText(device);
}

// ---- Registry

namespace {
// Describes one stored item: its name, its default when missing, its inclusive range and the
// global it sets.
struct RangeValue {
    const char *name;
    int def, lo, hi;
    Word *var;
};
} // namespace

// Fills the link globals from the store. The window controls are not touched here; ShowSettings
// does that afterwards.
void TSerialsetup::Load_baud() {
    SettingsStore store(QString::fromLatin1(LinkSettingsKey));
    const QString section = QStringLiteral("SETUP");

    // A value out of its range leaves the variable as it was; a missing one or a text that is
    // no number takes the default.
    const RangeValue values[] = {
        {"MEDIUM", 0, 0, 3, &ConnectionMedium}, {"TYPE", 0, 0, 2, &ConnectionType},
        {"PORT", 0, 0, 7, &ComPortIndex},       {"PARITY", 0, 0, 2, &ComParity},
        {"STOPBITS", 1, 1, 2, &ComStopBits},    {"DATABITS", 8, 7, 8, &ComDataBits},
        {"BAUDRATE", 3, 0, 3, &ComBaudIndex},   {"ADDRESS", 1, 1, 254, &StationAddress},
    };
    for (const RangeValue &v : values) {
        // A missing item yields the default, which is always inside its range, so the default is
        // taken. A stored ADDRESS of 300 fails the check and leaves StationAddress unchanged.
        const int n = store.ReadInteger(section, QString::fromLatin1(v.name), v.def);
        if (n >= v.lo && n <= v.hi)
            *v.var = static_cast<Word>(n);
    }
    // Both flags are false when missing.
    ComEchoBack = store.ReadBoolean(section, QStringLiteral("ECHOBACK"), false);
    ComRtsControl = store.ReadBoolean(section, QStringLiteral("USB"), false);

    // The delays are corrected in the registry as soon as they are found out of range.
    const auto delay = [&](const char *name, int def, int lo, int hi) {
        const QString item = QString::fromLatin1(name);
        if (!store.Exists(section, item))
            return def;
        bool ok = false;
        const int n = store.ReadString(section, item, QString()).trimmed().toInt(&ok);
        if (ok && n >= lo && n <= hi)
            return n;
        store.WriteString(section, item, QString::number(def));
        return def;
    };
    ResponseDelayMs = delay("RESPONSE_DELAY", 10, 5, 2000);
    TransmissionDelayMs = delay("TRANSMISSION_DELAY", 0, 0, 100);

    // DEVICE1 to DEVICE8 belong to entries 0 to 7. An empty or blank value takes DefaultComDevice
    // for that entry.
    for (int i = 0; i < 8; ++i) {
        const QString device =
            store.ReadString(section, QStringLiteral("DEVICE%1").arg(i + 1), DefaultComDevice(i)).trimmed();
        ComDevices[static_cast<std::size_t>(i)] = device.isEmpty() ? DefaultComDevice(i) : device;
    }
}

// Delays found out of range are reset to their defaults in the globals themselves before the list
// is built. Every value is then given as text, the flags as "1" or "0".
QList<QPair<QString, QString>> TSerialsetup::StoredValues() {
    if (ResponseDelayMs < 5 || ResponseDelayMs > 2000)
        ResponseDelayMs = 10;
    if (TransmissionDelayMs < 0 || TransmissionDelayMs > 100)
        TransmissionDelayMs = 0;
    const auto flag = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    QList<QPair<QString, QString>> values{
        {QStringLiteral("MEDIUM"), QString::number(ConnectionMedium)},
        {QStringLiteral("TYPE"), QString::number(ConnectionType)},
        {QStringLiteral("PORT"), QString::number(ComPortIndex)},
        {QStringLiteral("PARITY"), QString::number(ComParity)},
        {QStringLiteral("BAUDRATE"), QString::number(ComBaudIndex)},
        {QStringLiteral("ADDRESS"), QString::number(StationAddress)},
        {QStringLiteral("STOPBITS"), QString::number(ComStopBits)},
        {QStringLiteral("DATABITS"), QString::number(ComDataBits)},
        {QStringLiteral("ECHOBACK"), flag(ComEchoBack)},
        {QStringLiteral("USB"), flag(ComRtsControl)},
        {QStringLiteral("RESPONSE_DELAY"), QString::number(ResponseDelayMs)},
        {QStringLiteral("TRANSMISSION_DELAY"), QString::number(TransmissionDelayMs)},
    };
    for (int i = 0; i < 8; ++i)
        values.append({QStringLiteral("DEVICE%1").arg(i + 1), ComDevicePath(i)});
    return values;
}

// The result is Flush's, which OKBTNClick uses to warn that the settings could not be saved.
bool TSerialsetup::Save_baud() {
    SettingsStore store(QString::fromLatin1(LinkSettingsKey));
    for (const auto &[item, value] : StoredValues())
        store.WriteString(QStringLiteral("SETUP"), item, value);
    return store.Flush();
}

// ---- Port

void TSerialsetup::OpenCommPort() {
    // An index of -1, with nothing selected, is bounded to entry 0. An entry with no device falls
    // back to the default device.
    const int index = qBound(0, Comport->currentIndex(), 7);
    QString device = devices_[static_cast<std::size_t>(index)];
    if (device.isEmpty())
        device = DefaultComDevice(index);
    Port.OpenCommPort(index, device);
}

void TSerialsetup::CloseCommPort() {
    Port.CloseCommPort();
}

// ---- Window

void TSerialsetup::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // A show caused by the window system, such as restoring the window from a minimised state,
    // does not reload the settings. Only a show by the program runs FormShow.
    if (!event->spontaneous())
        FormShow();
}

void TSerialsetup::FormShow() {
    // The window lives as long as the program: a bar left full by an earlier test would pass
    // for the result of one not yet made.
    PBAR1->SetPosition(0);
    // The order matters: the globals come from the store first, then every control is refilled
    // from them with edits discarded, then the port's echo is set.
    Load_baud();
    ShowSettings(true);
    Port.SetEcho(ComEchoBack);
    // Cancel reads this to choose between reopening the port with the stored settings and closing
    // a port that Test opened.
    WasOnlineAtShow = CommOnline;
    HELP->setEnabled(HelpAvailable());
}

void TSerialsetup::changeEvent(QEvent *event) {
    QDialog::changeEvent(event);
    // Coming back to the front, also after one of its own message boxes, the window shows the
    // settings in force again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible() && !checkingRange_)
        ShowSettings(false);
}

// With all set, edited_ is cleared first, so every control is refilled and the hidden medium
// radios and the type radios are set too. Without it, only controls the user has not touched are
// refreshed from the globals.
void TSerialsetup::ShowSettings(bool all) {
    if (all)
        edited_.clear();
    const auto text = [this](QLineEdit *edit, int value) {
        if (!Edited(edit))
            edit->setText(QString::number(value));
    };
    const auto index = [this](QComboBox *list, int i) {
        if (!Edited(list))
            list->setCurrentIndex(i);
    };
    text(Address, StationAddress);
    text(RESPONSE, ResponseDelayMs);
    text(TRANSMIT_DELAY, TransmissionDelayMs);
    // Globals out of range are shown as a fallback: a baud index above 3 shows as 3, a parity
    // above 2 as no parity and a port above 7 as Com1.
    index(BAUDR, ComBaudIndex <= 3 ? ComBaudIndex : 3);
    index(PARITY, ComParity <= 2 ? ComParity : 0);
    // The entry and its device go together: either edited keeps both.
    if (!Edited(Comport) && !Edited(DEVICE)) {
        devices_ = ComDevices;
        Comport->setCurrentIndex(ComPortIndex <= 7 ? ComPortIndex : 0);
        ShowDevice();
    }
    // Stop bits of 2 select index 1 and any other value index 0; data bits of 7 select index 1 and
    // any other value index 0.
    index(STOPBITS, ComStopBits == 2 ? 1 : 0);
    index(DATAFORMAT, ComDataBits == 7 ? 1 : 0);
    if (!Edited(USB))
        USB->setChecked(ComRtsControl);
    if (!Edited(ECHOB))
        ECHOB->setChecked(ComEchoBack);
    if (!all)
        return;
    for (int i = 0; i < 4; ++i)
        MediumRadio[static_cast<std::size_t>(i)]->setChecked(int(ConnectionMedium) == i);
    RS232L->setChecked(ConnectionType == 0);
    RS422L->setChecked(ConnectionType == 1);
    RS485L->setChecked(ConnectionType == 2);
}

bool TSerialsetup::eventFilter(QObject *watched, QEvent *event) {
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (!edit)
        return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        // Digits and backspace only; keys that type nothing (arrows, Tab, Delete) pass.
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        // Keys whose text is empty or not printable pass, and these include pasting with Ctrl+V.
        // KeepDigits then strips whatever the paste brought in.
        if (key->key() == Qt::Key_Backspace || text.isEmpty() || !text.at(0).isPrint())
            return false;
        if (text.size() == 1 && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9'))
            return false;
        // Any other printable key, such as 'a' or '-', beeps and is swallowed.
        Beep();
        return true;
    }
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        // Only moves within the window; the window losing or regaining the front is no entering
        // or leaving.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // A check runs when focus enters the edit and again when it leaves, if the move was made
        // with Tab or a click.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            CheckRange(edit);
    }
    return QDialog::eventFilter(watched, event);
}

// Marks the edit as edited and drops every non-digit character, so "1a2" becomes "12". The cursor
// is kept, but no further than the new length.
void TSerialsetup::KeepDigits(QLineEdit *edit, const QString &text) {
    edited_.insert(edit);
    QString kept;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            kept += c;
    if (kept == text)
        return;
    const int cursor = std::min<int>(edit->cursorPosition(), int(kept.size()));
    edit->setText(kept);
    edit->setCursorPosition(cursor);
    Beep();
}

bool TSerialsetup::CheckRange(QLineEdit *edit) {
    // A focus change caused by the warning itself would call this again; while the first check is
    // still running, that inner call passes.
    if (checkingRange_)
        return true;
    int value = 0;
    const bool number = EditNumber(edit, value);
    const char *warning = nullptr;
    int current = 0;
    // The edit is told apart by pointer. Any edit other than Address or RESPONSE is checked as the
    // transmission delay.
    if (edit == Address) {
        if (number && value >= 1 && value <= 254)
            return true;
        warning = AddressWarning;
        current = StationAddress;
    } else if (edit == RESPONSE) {
        if (number && value >= 5 && value <= 2000)
            return true;
        warning = ResponseWarning;
        current = ResponseDelayMs;
    } else {
        if (number && value >= 0 && value <= 100)
            return true;
        warning = TransmitWarning;
        current = TransmissionDelayMs;
    }
    // Put back before the warning, whose box takes the focus away from the edit once more.
    checkingRange_ = true;
    // An out-of-range value is replaced by the global in force, not by a default. Typing 3000 in
    // RESPONSE restores the current ResponseDelayMs.
    edit->setText(QString::number(current));
    Beep();
    ShowWarning(QString::fromLatin1(warning));
    checkingRange_ = false;
    return false;
}

// Builds a port format from the controls alone, without the globals. Stop bits are the index + 1,
// parity is bounded to 0 to 2, and data bits come from the list's text.
PortFormat TSerialsetup::FormatFromControls() const {
    PortFormat f;
    f.baud = ComBaudRate(BAUDR->currentIndex());
    f.parity = qBound(0, PARITY->currentIndex(), 2);
    f.stopBits = STOPBITS->currentIndex() + 1;
    f.dataBits = DATAFORMAT->currentText() == QStringLiteral("7 Bits") ? 7 : 8;
    return f;
}

void TSerialsetup::ReopenPort() {
    // An open port is closed and then given DelayTicks(20) before it opens again; a closed port is
    // simply opened.
    if (COMM1.isOpen()) {
        CloseCommPort();
        DelayTicks(20);
    }
    OpenCommPort();
}

// An invalid address beeps, warns, restores StationAddress in the edit and returns before any
// global changes. Otherwise every control is copied into its global.
TSerialsetup::Taken TSerialsetup::TakeSettings(bool rs485Mode) {
    Q_UNUSED(rs485Mode) // QSerialPort has no RS485 mode of its own
    int address = 0;
    if (!EditNumber(Address, address) || address < 1 || address > 254) {
        Beep();
        ShowWarning(QString::fromLatin1(AddressWarning));
        Address->setText(QString::number(StationAddress));
        return Taken::AddressRefused;
    }
    ComBaudIndex = static_cast<Word>(qBound(0, BAUDR->currentIndex(), 3));
    StationAddress = static_cast<Word>(address);
    ComRtsControl = USB->isChecked();
    ComEchoBack = ECHOB->isChecked();
    ComParity = static_cast<Word>(qBound(0, PARITY->currentIndex(), 2));
    ComPortIndex = static_cast<Word>(qBound(0, Comport->currentIndex(), 7));
    ComStopBits = static_cast<Word>(STOPBITS->currentIndex() + 1);
    ComDataBits = DATAFORMAT->currentText() == QStringLiteral("7 Bits") ? 7 : 8;
    int delay = 0;
    // A bad delay text falls back to the default instead of refusing, so a RESPONSE of "3" becomes
    // 10.
    ResponseDelayMs = EditNumber(RESPONSE, delay) && delay >= 5 && delay <= 2000 ? delay : 10;
    TransmissionDelayMs = EditNumber(TRANSMIT_DELAY, delay) && delay >= 0 && delay <= 100 ? delay : 0;
    // Empty devices take their defaults, and devices_ is then refreshed, so the window shows
    // exactly what was taken.
    for (int i = 0; i < 8; ++i) {
        const QString &d = devices_[static_cast<std::size_t>(i)];
        ComDevices[static_cast<std::size_t>(i)] = d.isEmpty() ? DefaultComDevice(i) : d;
    }
    devices_ = ComDevices;

    // The format and response delay are applied before the reopen, so the port opens with the new
    // settings.
    Port.SetFormat(FormatFromControls());
    Port.ApplyResponseDelay();
    ReopenPort();

    // If the port did not open, answering No returns KeepOpen and the window stays up. Answering
    // Yes logs the offline state and carries on.
    if (!Port.PortOpen()) {
        if (MessageDlg(QStringLiteral("Communication port not opened!, Ignore?"), MsgKind::Error,
                       MsgButtons::YesNo) != MsgResult::Yes)
            return Taken::KeepOpen;
        AddToEventLog(QStringLiteral("Communication OFFLINE, Invalid communication port selected"));
    }
    return Taken::Done;
}

void TSerialsetup::TakeConnectionType() {
    // When no medium radio is checked, the medium is 0; when several are, the last one checked
    // wins.
    ConnectionMedium = 0;
    for (int i = 0; i < 4; ++i)
        if (MediumRadio[static_cast<std::size_t>(i)]->isChecked())
            ConnectionMedium = static_cast<Word>(i);
    ConnectionType = RS485L->isChecked() ? 2 : RS422L->isChecked() ? 1 : 0;
}

// Nothing is logged unless the port is open. A ConnectionType above 2 is logged as RS232.
void TSerialsetup::LogOnlineType() {
    if (!Port.PortOpen())
        return;
    static const char *const kinds[3] = {"RS232", "RS422", "RS485"};
    AddToEventLog(QStringLiteral("Communication ONLINE, ") +
                  QString::fromLatin1(kinds[ConnectionType <= 2 ? ConnectionType : 0]));
}

void TSerialsetup::OKBTNClick() {
    // Only KeepOpen stops here; the rest of the steps run for any other result.
    if (TakeSettings(false) == Taken::KeepOpen)
        return;
    TakeConnectionType();
    Port.SetEcho(ComEchoBack);
    LogOnlineType();
    if (!Save_baud()) {
        Beep();
        ShowError(QStringLiteral("Not possible to save serial setup to disk!"));
    }
    // Whoever opened the window (a command, or a send that found the port closed), the main
    // window's status bar shows the port and connection type taken.
    Services().UpdateStatusBar();
    done(QDialog::Accepted);
}

// The user's edits are thrown away: the stored values are reloaded and every control is refilled.
// If the link was online at show, TakeSettings then reopens the port with those values, which can
// still keep the window up. If not, a port that is open was left open by Test and is closed.
void TSerialsetup::CANCELClick() {
    Load_baud();
    ShowSettings(true);
    Port.SetEcho(ComEchoBack);
    if (WasOnlineAtShow) {
        if (TakeSettings(true) == Taken::KeepOpen)
            return;
        TakeConnectionType();
        Port.SetEcho(ComEchoBack);
        LogOnlineType();
    } else if (COMM1.isOpen()) {
        CloseCommPort(); // opened by Test
    }
    Services().UpdateStatusBar();
    done(QDialog::Rejected);
}

// Escape goes through the same path as Cancel, so it too can leave the window up when the port
// fails to reopen.
void TSerialsetup::reject() {
    CANCELClick();
}

void TSerialsetup::SetLights(bool on) {
    lightsOn_ = on;
    RxLight->SetActive(on);
    TxLight->SetActive(on);
}

// While the lights are off, traffic from outside a test does not flash them.
void TSerialsetup::Flash(Led *light, QTimer &timer) {
    if (!lightsOn_)
        return;
    light->SetActiveColour(QColor(60, 255, 60));
    timer.start();
}

void TSerialsetup::TestComClick() {
    // Its reads go out in a turn of their own once the request on the line is over, or in the
    // turn of the command that showed the window.
    if (scheduler_) {
        // The callback runs when the scheduler hands out the turn, and by then the window may have
        // been closed; in that case it does nothing.
        scheduler_->RunInTurn(this, Lent, StationAddress, [this](LineTurn &turn) {
            if (isVisible())
                TestComClick(turn);
        });
    } else if (LineTurn *turn = Lent.Get()) {
        TestComClick(*turn);
    }
}

void TSerialsetup::TestComClick(LineTurn &turn) {
    PBAR1->SetPosition(0);
    // The repaint draws the empty bar at once, before the reopen, which may take a while.
    PBAR1->repaint(); // empty before the port is touched, however long the reopening takes
    Port.SetEcho(ComEchoBack);
    // All four buttons stay disabled until the reads end, so the window cannot be closed or a
    // second test started mid-test.
    for (QPushButton *b : {OkBtn, CANCEL, HELP, TestCom})
        b->setEnabled(false);

    const PortFormat format = FormatFromControls();
    Port.SetFormat(format);
    // Test puts the stop bits, data bits, RTS control, echo and delays into effect right away. The
    // baud, parity and port index globals and StationAddress stay as they were until Accept.
    ComStopBits = static_cast<Word>(format.stopBits);
    ComDataBits = static_cast<Word>(format.dataBits);
    ComRtsControl = USB->isChecked();
    ComEchoBack = ECHOB->isChecked();
    int delay = 0;
    ResponseDelayMs = EditNumber(RESPONSE, delay) && delay >= 5 && delay <= 2000 ? delay : 10;
    TransmissionDelayMs = EditNumber(TRANSMIT_DELAY, delay) && delay >= 0 && delay <= 100 ? delay : 0;
    Port.ApplyResponseDelay();
    ReopenPort();

    if (Port.PortOpen()) {
        int station = 0;
        if (!EditNumber(Address, station) || station < 1 || station > 254) {
            // Never a broadcast or a station that cannot exist.
            Beep();
            ShowWarning(QString::fromLatin1(AddressWarning));
            Address->setText(QString::number(StationAddress));
        } else {
            SetLights(true);
            // The reads go to the typed station, not StationAddress, so a station can be tried
            // before it is accepted.
            LineTurn test = turn.ForNode(static_cast<Word>(station));
            for (int n = 1; n <= 10; ++n) {
                Word value = 0;
                // The first failed read ends the loop, and the bar shows how many reads got
                // through: seven good reads then a failure leave it at 70.
                if (!test.ReadRegister(RegActiveFault, value))
                    break;
                PBAR1->SetPosition(n * 10);
            }
        }
    }
    SetLights(false);
    // HELP is left out of this loop because its state depends on whether help is available,
    // checked just below.
    for (QPushButton *b : {OkBtn, CANCEL, TestCom})
        b->setEnabled(true);
    HELP->setEnabled(HelpAvailable());
}

// Opens the help topic for this window. The Help button is enabled only when HelpAvailable says
// help can be shown.
void TSerialsetup::HELPClick() {
    GetHelp(QStringLiteral("Communication_Setup"));
}

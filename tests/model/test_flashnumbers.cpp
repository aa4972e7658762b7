// Numbers in flash definition lines: the quick path for plain decimals must read every field exactly
// as the general conversion does, and leave everything else to it.
#include "model/flashfile.h"

#include <gtest/gtest.h>

TEST(FlashNumbers, DefinitionFieldsReadAsTheGeneralConversion) {
    FlashDefinition w;
    ASSERT_EQ(ClassifyFlashLine(QStringLiteral("[FLASH PARAMETERS]"), w), FlashLineKind::ParametersHeader);
    const char *const minima[] = {"0",   "-0", "12",  "-12.5", "0.1", "000012",       "12.",
                                  ".5",  "+5", "1e2", "1E-1",  " 7 ", "3.4028234e38", "0.30000000000000004",
                                  "-.25"};
    for (const char *min : minima) {
        const QString line =
            QStringLiteral("A0-05,Belt Frequency,Hz,5,50000,50000,50000,50000,%1,60000,10,V,V,V,V,0,R,0;")
                .arg(QString::fromLatin1(min));
        FlashDefinition d;
        ASSERT_EQ(ClassifyFlashLine(line, d), FlashLineKind::Definition) << min;
        bool ok = false;
        const double expected = QString::fromLatin1(min).trimmed().toDouble(&ok);
        ASSERT_TRUE(ok) << min;
        EXPECT_EQ(d.Min, static_cast<float>(expected)) << min;
    }
    for (const char *bad : {"-", ".", "1.2.3", "1-2", "--1", "x", "1,5"}) {
        const QString line = QStringLiteral("A0-05,F,Hz,5,50,50,50,50,%1,400,10,V,V,V,V,0,R,0;").arg(bad);
        FlashDefinition d;
        EXPECT_NE(ClassifyFlashLine(line, d), FlashLineKind::Definition) << bad;
    }
    ClassifyFlashLine(QStringLiteral("[FLASH FILE INFORMATION]"), w); // leaves the reader's section
}

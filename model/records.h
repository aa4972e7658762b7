#pragma once
// Records of the control table: parameters, monitor signals, firmware versions, drive sizes.
#include <QString>
#include <array>
#include <bitset>
#include <cstdint>

using Byte = std::uint8_t;
using Word = std::uint16_t;
using SmallInt = std::int16_t;

// Per drop-down text: may it be chosen in control mode 0..3 (V/F, PG, FL, FLPG).
using ChoiceModeFlags = std::array<bool, 4>;
// Bit n: the parameter exists at firmware-list position n (counted from 0).
using FirmwareBits = std::bitset<256>;

inline FirmwareBits AllFirmware() {
    return FirmwareBits().set();
}
inline FirmwareBits NoFirmware() {
    return FirmwareBits();
}

constexpr int MaxChoiceSlots = 70;
constexpr Word ReservedTag = 65535; // a reserved slot with no register

struct ParamRec {
    Byte Page = 0;
    Word ListNo = 0;
    char Group = 0;
    char SubGroup = 0;
    Word Number = 0;
    Word Tag = 0;
    int ChoiceCount = 0;
    std::array<QString, MaxChoiceSlots + 1> ChoiceTexts;           // 1..70, each a "00-Keypad" text
    std::array<ChoiceModeFlags, MaxChoiceSlots + 1> ChoiceModes{}; // 1..70
    QString Name;                                                  // at most 50 characters
    QString Unit;                                                  // at most 10
    std::array<float, 4> ModeValues{};
    float TransferValue = 0;
    float ActiveDefault = 0;
    float Min = 0;
    float Max = 0;
    float Scale = 0;
    std::array<bool, 4> ModePresent{};
    Byte EditType = 0; // parameters: 0 signed, 1 list, 2 unsigned; signals: the SignalKind
    FirmwareBits FirmwareSet;
    bool ChangeableInRun = false;
    bool SizeDependent = false;
    bool VoltageDependent = false;
    bool Hidden = false;
    int AdvancedLevel = 0;
    bool ChoiceHex = false; // the drop-down values are hexadecimal (a flash file's list)
};

struct FirmwareRec {
    Byte Index = 0;
    int FirmwareNo = 0;
    QString Name; // at most 50
};

struct DriveSizeRec {
    Byte Index = 0;
    int DriveType = 0;
    QString Text; // at most 35
};

struct NodeRec {
    bool Present = false;
    SmallInt Status = 0;
    Word FirmwareNo = 0;
    QString Name;
};

// Text cut to a fixed maximum length, as the records and files keep it.
inline QString CutText(const QString &text, int max) {
    return text.size() > max ? text.left(max) : text;
}

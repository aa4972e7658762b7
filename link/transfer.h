#pragma once
// Parameter transfer: one parameter, a page, a group or all parameters between program memory and
// the drive, one register each, in table order, with the transfer progress window and its Abort.
#include "model/vardrive.h"

class LineTurn;

#include <QString>
#include <bitset>
#include <string_view>

// A set of group letters or sub-group characters.
class CharSet {
public:
    CharSet() = default;
    static CharSet Range(char first, char last);
    static CharSet Of(std::string_view chars);
    bool Has(char c) const { return bits_.test(static_cast<unsigned char>(c)); }

private:
    std::bitset<256> bits_;
};

// The page, single and receive routines show their notices; off while a send-all or receive-all runs.
extern bool ShowTransferNotices;

// "A005": the group letter and the number with three digits.
QString TransferCode(const ParamRec &r);
// Value with 4, 3, 2, 1 decimals for Scale 10000, 1000, 100, 10, else none; at most 10 characters.
QString FormatTransferValue(float Scale, float Value);
// The record takes part in a transfer in control-mode column MemIdx.
bool TransferAvailable(const ParamRec &r, int MemIdx);

// The register word of ModeValues[MemIdx] of ParamList[Row]. `fits` says whether the value has a
// 16-bit word at all; a value without one is never sent.
Word EncodeParameterValue(int Row, int MemIdx, bool *fits = nullptr);
// The value of a received register word into TransferValue, by the record's kind and scale.
void DecodeParameterValue(int Row, Word Raw, int MemIdx);

bool SendSingleParameter(LineTurn &turn, decltype(ParamList) &Params, int Row, int MemIdx);
bool SendParameterPage(LineTurn &turn, decltype(ParamList) &Params, const CharSet &Groups, Word Lo, Word Hi,
                       int MemIdx, bool KvaIndependent, bool KvaFamily);
// Mode 0 all parameters, 4 only the size-independent ones, 5 those of a drive of the same voltage family.
bool SendAllParameters(LineTurn &turn, decltype(ParamList) &Params, int MemIdx, int Mode);
bool ReceiveParameterList(LineTurn &turn, decltype(ParamList) &Params, const CharSet &Groups,
                          const CharSet &SubGroups, int MemIdx);
bool ReceiveAllParameters(LineTurn &turn, decltype(ParamList) &Params, int MemIdx);
// Identifies the drive and compares it with the program's selection before a group, page or
// single transmit; sets KvaIndependentOnly and KvaFamilyMatch. True: go ahead.
bool CheckDriveAgainstProgram(LineTurn &turn, int CheckMode);
// The received values become program memory.
void CopyReceivedToMemory();

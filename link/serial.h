#pragma once
// The Modbus RTU master: frames, reply checks and the register services that every drive
// access of the program goes through. One request at a time, one 16-bit holding register each.
#include "link/errform.h"
#include "link/registers.h"
#include "model/records.h"

#include <QByteArray>
#include <QString>
#include <array>

// ---- Link state (the reply buffer is the port's: LinkPort::ReplyBuffer)
extern bool EchoActive; // replies carry an 8-byte copy of the request first
extern Word RetryCount; // failed reply checks of the current transaction
extern bool PortOpen;
extern bool SetupShownDuringScan; // the setup window had to be shown because the port was closed
extern Byte ReadFunctionCode;     // 3
extern Byte WriteFunctionCode;    // 6

// Older names of registers of the map, still used by callers.
constexpr Word RegDriveStatus = RegStatus;
constexpr Word RegNoLoadCurrent = RegMotorNoLoadCurrent;
constexpr Word RegDriveDefaults = RegInitialise;

// Sets the function codes and the start state of the link.
void InitSerialModule();

// CRC-16/MODBUS with its two bytes swapped: the high byte of the result is the CRC's low byte,
// so appending high byte then low byte puts the CRC low byte first on the wire.
Word CrcModbus(const QByteArray &bytes);
QByteArray ReadRequestFrame(Word station, Word reg);
QByteArray WriteRequestFrame(Word station, Word reg, Word value);

// Empties the port's reply buffer and drops its stale input.
void ClearReplyBuffer();
void ResetReplyTimeout();
// Transmits one complete frame through LinkPort::Instance(); false (nothing sent) when the port is
// closed. After an exchange that failed or was retried it first lets the line fall silent.
bool SendFrame(const QByteArray &frame);

// The reply checks, each run right after SendFrame. `third` is the byte count 2 for reads and
// the register sent for writes.
int CheckReadReply(Word station, Byte function, Word third);
int CheckReadReplyIgnorable(Word station, Byte function, Word third);
int CheckReadReplyQuiet(Word station, Byte function, Word third);
int CheckReadReplyQuiet2(Word station, Byte function, Word third);
int CheckReadReplyQuick(Word station, Byte function, Word third);
int CheckWriteReply(Word station, Byte function, Word third);
int CheckWriteReplyQuiet(Word station, Byte function, Word third);

// "A0-02 name\r" for the parameter behind a register, "??" when none.
QString RegisterLabel(Word reg);

// ---- Register services
bool WriteRegister(Word station, Word reg, Word value);
bool WriteRegisterQuiet(Word station, Word reg, Word value);
bool ReadRegister(Word station, Word reg, Word &value);
bool ReadRegisterIgnorable(Word station, Word reg, Word &value, bool &ignored);
bool ReadRegisterQuiet(Word station, Word reg, Word &value);
bool ReadRegisterQuiet2(Word station, Word reg, Word &value);
bool ReadRegisterQuick(Word station, Word reg, Word &value);

// ---- Status and initialisation, all on StationAddress
bool ReadDriveStatusQuiet(Word &status);
bool ReadDriveRunning(bool &running);
bool CheckDriveStopped();
// The same without the communication error window: a status read that gave up sets `lost`.
bool CheckDriveStoppedQuiet(bool *lost = nullptr);
bool ReadNoLoadCurrent(Word &value);
void RestoreDriveDefaults(int kind);

// True while a transaction waits for its reply.
bool TransactionPending();
// True while a transaction's communication error window waits for the user (and no other
// transaction runs beside it): the line is free until the user answers.
bool LineParked();
// How many transactions were refused because another one was waiting: a probe that was refused
// tells nothing of the drive.
int RefusedTransactions();

#pragma once
// The Modbus RTU master: frames, reply checks and the register services that every drive
// access of the program goes through. One request at a time, one 16-bit holding register each.
#include "link/errform.h"
#include "link/registers.h"
#include "model/records.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <memory>

// ---- Link settings (the line's own state, its port included, is SerialLine's)
extern Byte ReadFunctionCode;  // 3
extern Byte WriteFunctionCode; // 6

class LinkPort;
class LinkScheduler;
class LineTurn;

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

// "A0-02 name\r" for the parameter behind a register, "??" when none.
QString RegisterLabel(Word reg);

// All of the master's state on one line: its port with the reply buffer and the replies owed, the
// echo, the request waiting for its reply, its attempts, the register last sent and the refusals.
// Its register services are reached only through a LineTurn, which the scheduler that owns the line
// hands out: a poller's step, a job, a held command, a keypad command waiting between two requests
// of one.
class SerialLine {
public:
    explicit SerialLine(LinkScheduler &owner);
    ~SerialLine();
    SerialLine(const SerialLine &) = delete;
    SerialLine &operator=(const SerialLine &) = delete;

    // The line's port, to open, close and set up; it writes only in this line's transactions.
    LinkPort &Port() const { return *port_; }
    bool PortOpen() const;
    bool EchoActive() const;

    // True while a transaction waits for its reply (this master's or another's on the same port).
    bool TransactionPending() const;
    // True while a transaction's communication error window waits for the user (and no other
    // transaction runs beside it): the line is free until the user answers.
    bool LineParked() const { return s_.parked && !s_.pending; }
    // How many transactions were refused because another one was waiting: a probe that was
    // refused tells nothing of the drive.
    int RefusedTransactions() const { return s_.refused; }
    // Failed reply checks of the transaction last made.
    Word RetryCount() const { return s_.retryCount; }
    // The transaction waiting now, if any, gives up after at most two more attempts.
    void CutShort() { s_.retryCount = 3; }

    struct State {
        bool pending = false;
        bool refusalLogged = false;
        bool parked = false;
        int refused = 0;
        Word retryCount = 0;
        bool brokenReply = false; // an attempt of the transaction got bytes it could not take
        Word sentRegister = 0;    // of the request last sent, as the user knows it
        bool setupShownDuringScan = false;
        LineTurn *turn = nullptr; // whose transaction is on the line
        LinkPort *port = nullptr; // the line's
        // The request last sent while its reply may still come: what a prompt opened above its wait
        // lets come before the line is freed.
        struct InFlight {
            bool active = false;
            Word station = 0;
            Byte function = 0;
            Word reg = 0;        // as sentRegister
            int resyncCount = 0; // a resync of this many registers; 0: a request
            qint64 quietNeededMs = 0;
            qint64 sentAt = 0; // on the line's clock
        } inFlight;
        // The attempt under way was counted as owed when a prompt freed the line above it: its own
        // check does not count it again.
        bool owedByPrompt = false;
    };

    // While a prompt is up above a request that waits, the request is parked and the line is free
    // for the keypad (see PromptFree in serial.cpp).
    class PromptFree;

private:
    friend class LineTurn;
    LinkScheduler &owner_;
    std::unique_ptr<LinkPort> port_;
    State s_;
    std::unique_ptr<PromptFree> promptFree_;
};

// The line for the length of one step, job or held command. Only the scheduler makes one.
class LineTurn {
public:
    LineTurn(const LineTurn &) = delete;
    LineTurn &operator=(const LineTurn &) = delete;

    LinkScheduler &Scheduler() const { return line_.owner_; }
    const SerialLine &Line() const { return line_; }

    // The station of this turn, given when the turn was asked for: every request of the turn goes
    // there, whatever node another window picks meanwhile.
    Word Station() const { return station_; }
    // The same turn of the line on another node, for a command that reads several nodes (a
    // window's slots on different drives, a scan's probes): one turn per node.
    LineTurn ForNode(Word station) { return LineTurn(line_, station); }

    // ---- Register services, all on the turn's station
    bool WriteRegister(Word reg, Word value);
    bool WriteRegisterQuiet(Word reg, Word value);
    bool ReadRegister(Word reg, Word &value);
    bool ReadRegisterIgnorable(Word reg, Word &value, bool &ignored);
    bool ReadRegisterQuiet(Word reg, Word &value);
    bool ReadRegisterQuiet2(Word reg, Word &value);
    bool ReadRegisterQuick(Word reg, Word &value);

    // ---- Status and initialisation
    bool ReadDriveStatusQuiet(Word &status);
    bool ReadDriveRunning(bool &running);
    bool CheckDriveStopped();
    // The same without the communication error window: a status read that gave up sets `lost`.
    bool CheckDriveStoppedQuiet(bool *lost = nullptr);
    bool ReadNoLoadCurrent(Word &value);
    void RestoreDriveDefaults(int kind);

    // A request found the port closed and the setup window was shown (a scan cannot go on).
    bool SetupShownDuringScan() const { return line_.s_.setupShownDuringScan; }
    void ForgetSetupShown() { line_.s_.setupShownDuringScan = false; }

    // TransferBusy while one lives: the commands that must not start during a transfer see it.
    class Transfer {
    public:
        explicit Transfer(LineTurn &turn);
        ~Transfer();
        Transfer(const Transfer &) = delete;
        Transfer &operator=(const Transfer &) = delete;

    private:
        bool outer_;
    };

private:
    friend class LinkScheduler;
    LineTurn(SerialLine &line, Word station) : line_(line), station_(station) {}
    SerialLine &line_;
    const Word station_;
};

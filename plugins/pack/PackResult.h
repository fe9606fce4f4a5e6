#pragma once

#include <QString>

// What one step of the pack engine came to: a code the caller acts on and, on failure, the
// reason in words for the log. The cause tells whether the bidder can do something about it
// (free disk space, pick another folder, fetch the package again, use the right key).
//
// Each layer keeps its own codes (merge container, cipher mode, package writer, request);
// a layer hands a failure up with as(), which keeps the reason and the cause.
class [[nodiscard]] PackResult {
public:
    enum class Cause { Unknown, DiskFull, FolderNotWritable, DamagedPackage, WrongKey };

    PackResult() = default;
    static PackResult success() { return PackResult(); }
    static PackResult failure(int code, const QString& reason, Cause cause = Cause::Unknown);
    // A file or folder that could not be made or written; call it right after the failing
    // call, while errno still holds the system's answer. The cause comes from that answer, or
    // from the folder when the answer was lost on the way.
    static PackResult fileFailure(int code, const QString& action, const QString& path);
    // A file or folder that could not be read; same rules, but it never blames the folder.
    static PackResult readFailure(int code, const QString& action, const QString& path);

    bool isOk() const { return m_ok; }
    explicit operator bool() const { return m_ok; }
    int code() const { return m_code; }
    const QString& reason() const { return m_reason; }
    Cause cause() const { return m_cause; }

    // The same failure in the terms of the caller: its code, and what it was doing.
    PackResult as(int code, const QString& context = QString()) const;
    // The same failure with a cause the caller knows better (e.g. a digest mismatch that
    // means a damaged package).
    PackResult withCause(Cause cause) const;

    // The cause in a few English words for log lines; empty when unknown.
    QString causeName() const;
    // One Indonesian sentence telling the bidder what to do; empty when there is nothing.
    QString advice() const;

private:
    bool m_ok = true;
    int m_code = 0;
    QString m_reason;
    Cause m_cause = Cause::Unknown;
};

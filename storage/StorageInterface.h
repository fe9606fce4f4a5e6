#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>

// The key-value store as the controller and the envelope code see it. Callers hold stores
// through this interface; StorageCipher is the encrypted file implementation.
class StorageInterface : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~StorageInterface() override = default;

    // 1 stored, 0 failed.
    virtual int set(const QByteArray& key, const QByteArray& value) = 0;
    // 1 done (also when the key did not exist), 0 failed.
    virtual int del(const QByteArray& key) = 0;
    // The value, kValueSeparator and the write date; empty when absent or failed.
    virtual QByteArray get(const QByteArray& key) = 0;
    virtual bool exist(const QByteArray& key) = 0;
    virtual QStringList keys() = 0;
    // The keys that contain pattern (case-sensitive).
    virtual QStringList keys(const QByteArray& pattern) = 0;
    virtual bool open(const QByteArray& name, const QByteArray& pass) = 0;
    // The file path on success, a null string on failure.
    virtual QString openQltFile(const QByteArray& name, const QByteArray& pass) = 0;
    virtual int clear() = 0;
    virtual void close() = 0;

    // What stands between a stored value and its write date in the result of get().
    static const QByteArray& valueSeparator();
    // The value part of a get() result: the bytes before the first separator, or all of
    // them when there is none.
    static QByteArray valuePart(const QByteArray& stored);
};

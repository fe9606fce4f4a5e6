#pragma once

#include "CoreFixture.h"
#include "SignalWait.h"

#include <QMetaObject>
#include <QSignalSpy>
#include <QTest>

// A controller with an open tender session "u1:t1" (the bidder u1, the tender t1) on a
// private workspace, and a way to send it a request and catch the answer.
class EnvelopeFixture : public CoreFixture {
public:
    explicit EnvelopeFixture(bool withSession = true)
    {
        if (withSession)
            openSession(QStringLiteral("u1:t1"));
    }

    void openSession(const QString& name)
    {
        session = new StorageCipher;
        session->open(ws.path().toUtf8() + "::session", "session-pass");
        core->setSession(session);
        core->setUserSessionName(name);
    }

    static QVariantMap tender(const QVariantMap& extra = {})
    {
        QVariantMap ctx { { QStringLiteral("owner"), QStringLiteral("u1") },
            { QStringLiteral("objId"), QStringLiteral("t1") } };
        for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
            ctx[it.key()] = it.value();
        return ctx;
    }

    // Emits the request signal and returns the first answer on the answer signal, or an
    // empty map when none came within the time.
    QVariantMap ask(const char* request, const char* answer, const QVariantMap& ctx, int timeoutMs = 10000)
    {
        const QByteArray signature = QByteArray("2") + answer + "(QVariantMap)";
        QSignalSpy spy(core, signature.constData());
        QMetaObject::invokeMethod(core, request, Qt::DirectConnection, Q_ARG(QVariantMap, ctx));
        if (!waitForSignals(spy, 1, timeoutMs))
            return QVariantMap();
        return spy.first().first().toMap();
    }

    StorageCipher* session = nullptr; // owned by core
};

#pragma once

#include "PluginKind.h"

#include <QString>
#include <QVariantMap>

class QTextCodec;
class QObject;

// Stateless helpers shared by the whole program, the plugins and the command-line tool; they
// need no screen. None of them throws: missing or unreadable files give an empty result, with
// a log line saying why.
//
// The two helpers that need the browser or the crash handler, evaluateScriptFile and
// exceptionHandler, are declared in shell/ShellUtils.h and linked only into the program.
class Utils {
public:
    // Finds a program resource beside the program's folder ("<dir>/../rel") or inside it.
    static QString resourcePath(const QString& rel);

    // Lower-case hexadecimal MD5 of a file's bytes, or "" when the file cannot be read.
    static QString checksum(const QString& path);

    // True when the file starts with the expected five-byte magic (hexadecimal text) or
    // with the package magic 02 03 "QLT".
    static bool checkFileMagic(const QString& path, const QString& expected);

    static QString readScript(const QString& path, const QString& language, QTextCodec* codec);

    // The text codec that decodes script files: UTF-8, or the locale's when that is missing.
    static QTextCodec* utf8Codec();

    // Deletes a folder tree; a failed deletion is retried once after one second.
    // Symbolic links are removed as links, never followed.
    static bool removeRecursively(const QString& folder);

    // The key of a tender session: the explicit key when given, else "owner:objId".
    static QString sessionKey(const QVariantMap& ctx, const QString& key = QString());

    // The key of an envelope record: the explicit key when given, else "owner:objId:suffix".
    static QString envelopeKey(const QVariantMap& ctx, const QString& suffix, const QString& key = QString());

    // Copies the entries named in src["additionalKeys"] from src into dst.
    static void copyAdditionalKeys(const QVariantMap& src, QVariantMap& dst);

    // 12 characters from A-Z, a-z and 0-9, drawn from a generator seeded once by the system.
    static QString randomString();

    static QString toBase64(const QString& text);

    // Base64 of HMAC-SHA-1 over the message's UTF-8 bytes under the key's Latin-1 bytes.
    static QString hmacSha1Base64(const QString& message, const QString& key);

    // True when a name from a page may be used as exactly one folder or file name below
    // a folder of ours: not empty, not "." or "..", no "/" or "\" and no NUL.
    static bool isSafePathComponent(const QString& name);

    // The plugin object of the kind from "plugins/bin" beside the program, or null.
    static QObject* loadPlugin(PluginKind kind);
};

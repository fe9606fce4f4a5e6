#pragma once

#include <QString>
#include <QVariantMap>

// Where downloaded packages go. Names and paths come from a page that the service serves,
// so every target must lie inside the user's workspace and every name that becomes a
// folder or file name must be one plain name; otherwise the target is "".
class DownloadTargets {
public:
    // The target of one package of an envelope download: the package's own "filePath" when
    // it has one, else <workspace>/data/biddings/<prefix or owner/objId>/<bidder>/downloads/
    // followed by the package file name.
    static QString packageTarget(const QString& workspace, const QVariantMap& ctx, const QVariantMap& package);

    // The folder of a single download: <workspace>/downloads/<druvo>/<lelangId>-<lelangName>/rhs.
    static QString singleFolder(const QString& workspace, const QVariantMap& ctx);

    // True when path, cleaned and with its links resolved as far as it exists, lies below folder.
    static bool isInside(const QString& folder, const QString& path);
};

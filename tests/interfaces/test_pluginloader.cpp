/*
 * Checks that the plugin loader finds each kind of plugin (pack, download, upload) by the
 * interface it implements, inside a program folder's plugins/bin. Each test builds a throwaway
 * workspace, copies built plugin libraries into it through install, adds two files that are no
 * plugins, and then calls PluginLoader::load or pluginFolder on it. The last test connects to a
 * loaded download plugin's signal, to show that its signals reach an object in the program.
 */
#include "DownloadInterface.h"
#include "PackInterface.h"
#include "PluginLoader.h"
#include "TestWorkspace.h"
#include "UploadInterface.h"

#include <QDir>
#include <QFile>
#include <QtTest>

// Lays out program folders with copies of the built plugins and asks the loader for each
// kind, as the program does at run time.
class TestPluginLoader : public QObject {
    Q_OBJECT

private slots:
    void findsEachKindInAMixedFolder();
    void programFolderNamedReleaseUsesItsParent();
    void missingKindOrFolderGivesNull();
    void signalsOfALoadedPluginReachTheProgram();

private:
    static QString plugin(const QString& name);
    static void install(const TestWorkspace& ws, const QString& folder, const QStringList& files);
};

QString TestPluginLoader::plugin(const QString& name)
{
    return QStringLiteral(QUELTO_PLUGIN_DIR "/lib%1.so").arg(name);
}

// Creates <folder>/plugins/bin in the workspace and copies the named libraries into it. QVERIFY in
// a void helper returns only from the helper, so a failed copy marks the test failed but the
// caller goes on.
void TestPluginLoader::install(const TestWorkspace& ws, const QString& folder, const QStringList& files)
{
    const QString bin = ws.makeDir(folder + QStringLiteral("/plugins/bin"));
    for (const QString& name : files)
        QVERIFY(QFile::copy(plugin(name), bin + QStringLiteral("/lib%1.so").arg(name)));
    // Files that are no plugins at all: skipped without being opened as code.
    ws.writeFile(folder + QStringLiteral("/plugins/bin/README.txt"), "not a plugin");
    // The .so suffix with 4096 bytes of 0x7f that form no library, so the search has to get past a
    // file that looks like a plugin by its name.
    ws.writeFile(folder + QStringLiteral("/plugins/bin/libbroken.so"), QByteArray(4096, '\x7f'));
}

void TestPluginLoader::findsEachKindInAMixedFolder()
{
    TestWorkspace ws;
    install(
        ws, QStringLiteral("app"), { QStringLiteral("fetcher"), QStringLiteral("packer"), QStringLiteral("uploader") });
    const QString program = ws.filePath(QStringLiteral("app"));
    QObject* pack = PluginLoader::load(PluginKind::Pack, program);
    QObject* download = PluginLoader::load(PluginKind::Download, program);
    QObject* upload = PluginLoader::load(PluginKind::Upload, program);
    QVERIFY(qobject_cast<PackInterface*>(pack));
    QVERIFY(qobject_cast<DownloadInterface*>(download));
    QVERIFY(qobject_cast<UploadInterface*>(upload));
    // Kinds are told apart by interface, not by taking the first plugin found: the download plugin
    // must not pass as a pack plugin.
    QVERIFY(!qobject_cast<PackInterface*>(download));
}

void TestPluginLoader::programFolderNamedReleaseUsesItsParent()
{
    TestWorkspace ws;
    install(ws, QStringLiteral("app"), { QStringLiteral("packer") });
    ws.makeDir(QStringLiteral("app/Release"));
    // A program folder named Release is looked up from its parent, so app/Release resolves to
    // app/plugins/bin.
    QCOMPARE(PluginLoader::pluginFolder(ws.filePath(QStringLiteral("app/Release"))),
        QDir(ws.filePath(QStringLiteral("app/plugins/bin"))).absolutePath());
    QVERIFY(
        qobject_cast<PackInterface*>(PluginLoader::load(PluginKind::Pack, ws.filePath(QStringLiteral("app/Release")))));
}

void TestPluginLoader::missingKindOrFolderGivesNull()
{
    TestWorkspace ws;
    install(ws, QStringLiteral("app"), { QStringLiteral("fetcher") });
    // Only fetcher is installed: the pack kind gives null, while the download kind in the same
    // folder still loads.
    QVERIFY(!PluginLoader::load(PluginKind::Pack, ws.filePath(QStringLiteral("app"))));
    QVERIFY(
        qobject_cast<DownloadInterface*>(PluginLoader::load(PluginKind::Download, ws.filePath(QStringLiteral("app")))));
    ws.makeDir(QStringLiteral("empty"));
    // A folder without plugins/bin and a folder that does not exist both give null.
    QVERIFY(!PluginLoader::load(PluginKind::Download, ws.filePath(QStringLiteral("empty"))));
    QVERIFY(!PluginLoader::load(PluginKind::Pack, ws.filePath(QStringLiteral("nowhere"))));
}

void TestPluginLoader::signalsOfALoadedPluginReachTheProgram()
{
    TestWorkspace ws;
    install(ws, QStringLiteral("app"), { QStringLiteral("fetcher") });
    auto* download = qobject_cast<DownloadInterface*>(
        PluginLoader::load(PluginKind::Download, ws.filePath(QStringLiteral("app"))));
    QVERIFY(download);
    QVariantMap seen;
    // The lambda copies the map that the signal carries; seen stays empty unless the signal
    // arrives.
    connect(download, &DownloadInterface::downloadFinished, this, [&seen](const QVariantMap& ctx) { seen = ctx; });
    // A target that is already there finishes at once, carrying the task's own keys back.
    const QString present = ws.writeFile(QStringLiteral("present.rhs"), "package");
    download->append({ { QStringLiteral("id"), 7 }, { QStringLiteral("filePath"), present } });
    // No event loop runs between append and this check, so downloadFinished has to be emitted
    // within append for seen to hold id 7.
    QCOMPARE(seen.value(QStringLiteral("id")).toInt(), 7);
}

QTEST_GUILESS_MAIN(TestPluginLoader)
#include "test_pluginloader.moc"

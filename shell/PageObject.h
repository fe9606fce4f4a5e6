#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

class Core;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QFileDialog;
class QMimeData;
class QWidget;

// Native user-interface work a page script cannot do itself: file and folder dialogs,
// and links dropped on the window or pasted with the keyboard. Results reach the page
// through the controller.
class PageObject : public QObject {
    Q_OBJECT
public:
    explicit PageObject(QWidget* pageHost);

    // Attaches the controller once; later calls change nothing.
    void setCore(Core* core);

    // Forwarded by the page host.
    void dragEnterEvent(QDragEnterEvent* event);
    void dragMoveEvent(QDragMoveEvent* event);
    void dragLeaveEvent(QDragLeaveEvent* event);
    void dropEvent(QDropEvent* event);

    // A link qualifies when its scheme is exactly "http" or "https".
    static bool isAcceptedLink(const QUrl& url);
    // The address of the first anchor of an HTML text, or an invalid URL.
    static QUrl linkFromHtml(const QString& html);

signals:
    void filesSelected(QVariantMap ctx);
    void dirSelected(QVariantMap ctx);

public slots:
    void openFilesDialog(QVariantMap ctx);
    void openDirDialog(QVariantMap ctx);
    void pasteLink();

private slots:
    void onFilesSelected(QStringList files);
    void onDirSelected(QString dir);

private:
    // The first qualifying link a drag or drop carries (URL list first, then HTML).
    static QUrl linkFromMime(const QMimeData* mime);
    QWidget* pageHost() const;

    QFileDialog* m_filesDialog = nullptr;
    QFileDialog* m_dirDialog = nullptr;
    QPointer<Core> m_core;
};

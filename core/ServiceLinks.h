#pragma once

#include <QObject>
#include <QVariantMap>

class Screen;

// Links dragged or pasted into the window. A service link carries the service's root
// address and an access token, Base64 JSON in the last part of its path. While the window
// accepts drops, every change of the clipboard is answered with whether it holds a web
// address.
class ServiceLinks : public QObject {
    Q_OBJECT
public:
    ServiceLinks(Screen* screen, QObject* parent);

    void drop(const QVariantMap& ctx);

signals:
    void linkDropped(QVariantMap ctx);
    void clipboardHasValidUrl(bool flag);

private:
    void onClipboardChanged();

    Screen* m_screen;
};

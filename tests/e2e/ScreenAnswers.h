#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

class QFileDialog;

// Plays the person at the file dialogs of the real window: the page bridge's document and
// folder dialogs and the controller's save and open dialogs (which run their own event loop
// inside the page's call). Armed before the page's button is pressed, it waits for the next
// file dialog to show, chooses the given paths there and accepts it.
class ScreenAnswers : public QObject {
    Q_OBJECT
public:
    explicit ScreenAnswers(QObject* parent = nullptr);

    void arm(const QStringList& paths);
    bool answered() const { return m_answered; }
    // The window title of the dialog last answered.
    QString lastTitle() const { return m_lastTitle; }

private:
    void look();
    static QFileDialog* shownDialog();

    QTimer m_timer;
    QStringList m_paths;
    bool m_answered = true;
    QString m_lastTitle;
};

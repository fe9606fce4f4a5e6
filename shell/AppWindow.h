#pragma once

#include <QMainWindow>

class Page;

// The single top-level window: the page host fills it, the status bar shows the loading
// state of the start page, and quitting waits for every background task.
class AppWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit AppWindow(QWidget* parent = nullptr);

    Page* page() const { return m_page; }

public slots:
    void onLoadProgress(int progress);
    void onLoadFinished(bool ok);
    void onLoadStarted();
    void onAboutToQuit();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Page* m_page = nullptr;
    bool m_loaded = false;
};

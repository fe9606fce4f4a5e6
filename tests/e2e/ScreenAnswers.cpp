#include "ScreenAnswers.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

ScreenAnswers::ScreenAnswers(QObject* parent)
    : QObject(parent)
{
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &ScreenAnswers::look);
}

void ScreenAnswers::arm(const QStringList& paths)
{
    m_paths = paths;
    m_answered = false;
    m_timer.start();
}

QFileDialog* ScreenAnswers::shownDialog()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QFileDialog*>(window);
        if (dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

void ScreenAnswers::look()
{
    QFileDialog* dialog = shownDialog();
    if (!dialog)
        return;
    m_timer.stop();
    m_lastTitle = dialog->windowTitle();
    const QFileInfo first(m_paths.value(0));
    if (dialog->fileMode() == QFileDialog::Directory) {
        dialog->setDirectory(first.absoluteFilePath());
        dialog->selectFile(first.absoluteFilePath());
    } else {
        dialog->setDirectory(first.absolutePath());
        if (m_paths.size() == 1) {
            dialog->selectFile(first.absoluteFilePath());
        } else {
            // Several documents are typed as the dialog shows them: quoted names in one line.
            QStringList quoted;
            for (const QString& path : m_paths)
                quoted << QLatin1Char('"') + QFileInfo(path).fileName() + QLatin1Char('"');
            dialog->selectFile(quoted.join(QLatin1Char(' ')));
        }
    }
    dialog->accept();
    m_answered = true;
}

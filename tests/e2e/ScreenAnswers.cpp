#include "ScreenAnswers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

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
    // Typed into the file name field, as a person does: a dialog opened again still holds the
    // last choice there, and selectFile() leaves a focused field as it is.
    for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>())
        view->clearSelection();
    auto* nameField = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QString typed;
    if (dialog->fileMode() == QFileDialog::Directory) {
        dialog->setDirectory(first.absolutePath());
        typed = first.fileName();
    } else {
        dialog->setDirectory(first.absolutePath());
        QStringList names;
        for (const QString& path : m_paths)
            names << QFileInfo(path).fileName();
        // Several documents are typed as the dialog shows them: quoted names in one line.
        typed = names.size() == 1 ? names.first()
                                  : QLatin1Char('"') + names.join(QStringLiteral("\" \"")) + QLatin1Char('"');
    }
    if (nameField)
        nameField->setText(typed);
    else
        dialog->selectFile(first.absolutePath() + QLatin1Char('/') + typed);
    // Pressing the dialog's accept button: QFileDialog checks the names typed as it does then.
    static_cast<QDialog*>(dialog)->accept();
    m_answered = true;
}

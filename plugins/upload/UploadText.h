#pragma once

#include <QCoreApplication>
#include <QString>

// Texts of the upload plugin for the person, translated under the context "Uploader":
// UploaderText::tr("The upload was cancelled"). The translation tools read these calls, so
// the text is written at the call.
class UploaderText {
    Q_DECLARE_TR_FUNCTIONS(Uploader)
};

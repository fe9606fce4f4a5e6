#pragma once

#include <QCoreApplication>
#include <QString>

// Texts of the upload plugin for the person, translatable under the context "Uploader".
inline QString uploaderText(const char* source)
{
    return QCoreApplication::translate("Uploader", source);
}

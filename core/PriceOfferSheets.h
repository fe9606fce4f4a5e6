#pragma once

#include <QObject>
#include <QVariantList>
#include <QVariantMap>

class Screen;

// Price-offer spreadsheets: the bidder's table written into a workbook made from the shipped
// template and opened in the desktop's spreadsheet program, and a filled workbook read back.
// The file dialogs and the desktop are reached through the screen. Keeps no state; runs on
// the GUI thread, where the dialogs are.
class PriceOfferSheets : public QObject {
    Q_OBJECT
public:
    PriceOfferSheets(Screen* screen, QObject* parent);

    // True when the workbook was saved where the person chose and the desktop opened it.
    bool generate(const QVariantMap& meta, const QVariantList& data, bool fixed, bool showPDN);
    // {} when the dialog was cancelled, {"error": text} or {"detail": items}.
    QVariantMap parse(const QVariantMap& meta, const QVariantList& data, bool fixed);

private:
    Screen* m_screen;
};

#pragma once

#include "DownloadInterface.h"

// Entry of the download plugin. The queue itself arrives with the downloads work.
class Download : public DownloadInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID DownloadInterface_iid FILE "download.json")
    Q_INTERFACES(DownloadInterface)
public:
    explicit Download(QObject* parent = nullptr);

    void setOptionA(int value) override { m_optionA = value; }
    void setOptionB(int value) override { m_optionB = value; }
    int optionA() const override { return m_optionA; }
    int optionB() const override { return m_optionB; }

public slots:
    void append(QVariantMap task) override;
    void stop(QVariantMap task) override;

private:
    int m_optionA = 0;
    int m_optionB = 0;
};

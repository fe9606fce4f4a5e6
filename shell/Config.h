#pragma once

#include <QObject>
#include <QVariantMap>

// The optional settings file "config/config.json", kept in memory as its top-level map.
class Config : public QObject {
    Q_OBJECT
public:
    explicit Config(QObject* parent = nullptr);

    QVariantMap settings() const { return m_settings; }
    void setSettings(const QVariantMap& settings) { m_settings = settings; }

signals:
    void saved(bool status = true, QString message = QString());
    void loaded(bool status = true, QString message = QString());

public slots:
    bool load();
    bool save();

private:
    static QString filePath();

    QVariantMap m_settings;
};

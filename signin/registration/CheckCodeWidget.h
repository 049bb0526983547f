#pragma once

#include <QPainterPath>
#include <QRandomGenerator>
#include <QStringList>
#include <QVector>
#include <QWidget>

// The picture code of the registration forms, drawn here rather than fetched:
// four tilted, coloured characters over noise dots. A click draws a new one.
class CheckCodeWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CheckCodeWidget(QWidget *parent = nullptr);

    // True when the text equals the code, ignoring letter case.
    bool verify(const QString &text) const;
    QString code() const { return m_code.join(QString()); }

public slots:
    void newCode();

signals:
    void onClick();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int nextRandom();

    QStringList m_code;
    QVector<QPainterPath> m_glyphs;
    QRandomGenerator m_random;
};

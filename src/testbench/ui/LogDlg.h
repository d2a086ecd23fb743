#pragma once
// The log window: one read-only memo holding the most recent 999 lines of the bench's log.
// Closing it only hides it.

#include <QWidget>

#include <functional>

class QPlainTextEdit;

class TfrmLog : public QWidget
{
    Q_OBJECT
public:
    static constexpr int MaxLines = 999;

    explicit TfrmLog(QWidget *parent = nullptr);

    // Adds the text as one line, or as several when it holds line breaks (a trailing break adds
    // an empty line).  The oldest lines go beyond MaxLines.
    void Add(const QString &text);
    void Clear();
    QStringList Lines() const;
    int LineCount() const;

    QPlainTextEdit *LogMemo;
    // The close button hid the window.
    std::function<void()> OnHidden;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool FHasLines = false; // an empty memo and one empty line look alike to the document
};

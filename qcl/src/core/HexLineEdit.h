// A line edit for a fixed number of bytes typed as upper-case hex pairs (input mask ">HH HH ...;"),
// with its ByteValidator, which fills the pairs not typed with zeros. For a key, where zeros nobody
// typed would make a key nobody chose, whole entry leaves them blank instead: the edit then holds
// bytes only while every pair is typed (isComplete). It reports the bytes with bytesChanged on every
// text change (live update) or only when editing finishes. Backspace and Delete are ignored (a pair
// is typed over); a pasted text has its blanks removed so that "0a 1b" fills two pairs.
// isModified() tells whether the user typed since the program last set the text, also when the
// validator filled the pairs up. The byte-array editor, the FDSK converter, the property editors,
// the configuration table and the main window's key fields (KeyEdit) embed it. GUI thread only.
#pragma once

#include "core/ByteValidator.h"

#include <QByteArray>
#include <QLineEdit>

#include <vector>

namespace qcl {

class HexLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit HexLineEdit(QWidget* parent = nullptr);

    // The mask admits count pairs; kept bytes stay, added bytes are 0, the rest is dropped.
    void setByteCount(int count);
    int byteCount() const { return _byteCount; }
    // Empty bytes or the current bytes change nothing; the byte count stays (the mask cuts the text).
    void setByteArray(const QByteArray& bytes);
    void setBytes(const std::vector<unsigned char>& bytes);
    // Shows blank pairs and holds no bytes, for a value that is not known: nothing is filled in until
    // the user types (the validator then fills the pairs not typed with zeros).
    void clearBytes();
    void setLiveUpdate(bool liveUpdate) { _liveUpdate = liveUpdate; }
    bool liveUpdate() const { return _liveUpdate; }
    // Whole entry: pairs not typed stay blank, and the bytes are empty until every pair is typed.
    void setWholeEntry(bool wholeEntry);
    bool wholeEntry() const { return _wholeEntry; }
    // Every pair of the text typed.
    bool isComplete() const;

    const QByteArray& byteArray() const { return _bytes; }
    std::vector<unsigned char> bytes() const;

signals:
    void bytesChanged(QByteArray byteArray);

public slots:
    void onTextChanged(QString text);
    void onEditingFinished();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Shows the current bytes, the cursor at the start.
    void showBytes();

private:
    // Acceptable with every pair typed, else Intermediate; never fills anything in.
    class WholeValidator : public QValidator
    {
    public:
        explicit WholeValidator(const HexLineEdit& edit);
        State validate(QString& input, int& position) const override;

    private:
        const HexLineEdit& _edit;
    };

    void takeBytes(const QString& text);

    bool _liveUpdate = true;
    bool _wholeEntry = false;
    int _byteCount = 2;
    ByteValidator _validator;
    WholeValidator _wholeValidator;
    QByteArray _bytes;
};

}  // namespace qcl

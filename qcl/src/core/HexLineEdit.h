// A line edit for a fixed number of bytes typed as upper-case hex pairs (input mask ">HH HH ...;"),
// with its ByteValidator. It reports the bytes with bytesChanged on every text change (live update)
// or only when editing finishes. Backspace and Delete are ignored (a pair is typed over); a pasted
// text has its blanks removed so that "0a 1b" fills two pairs. isModified() tells whether the user
// typed since the program last set the text, also when the validator filled the pairs up. The
// byte-array editor, the FDSK converter, the property editors, the configuration table and the main
// window's key fields embed it. GUI thread only.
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
    void takeBytes(const QString& text);

    bool _liveUpdate = true;
    int _byteCount = 2;
    ByteValidator _validator;
    QByteArray _bytes;
};

}  // namespace qcl

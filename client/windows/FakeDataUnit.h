#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class TMainConnection;

// A debugging aid: sends a hand-typed alert block (subscription, CR LF, the
// key/value line) to every alert window as if the server had sent it. Shown at
// start only when Mevra.ini's General/"debug" is "1". Closing it destroys it.
class TFakeDataForm : public QWidget {
    Q_OBJECT
public:
    // Delivers to the given session manager's listeners; it must outlive the form.
    // Reads its "debug" switch from configFile.
    explicit TFakeDataForm(TMainConnection& connection, QWidget* parent = nullptr);
    TFakeDataForm(TMainConnection& connection, const QString& configFile, QWidget* parent = nullptr);

    void SendButtonClick();
    // Opens an independent copy holding both texts and returns it.
    TFakeDataForm* DuplicateButtonClick();

    QLabel* Label1;
    QLineEdit* SubscriptionEdit;
    QLabel* Label2;
    QLineEdit* DataEdit;
    QPushButton* SendButton;
    QPushButton* DuplicateButton;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate();

    TMainConnection& m_connection;
    const QString m_configFile;
};

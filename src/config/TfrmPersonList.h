#pragma once
#include "config/LinesBox.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QWidget;
class SheetImportPage;
struct ActivityModel;

// The entrant list dialog: gives the activity shown its entrant list, either a generated run of
// numbers written to the activity's pl.txt or a text file chosen where it lies. Created once and
// reused; the generator inputs keep their values between showings.
class TfrmPersonList : public QDialog {
    Q_OBJECT
public:
    enum class ResultKind { ChosenFile, Generated, Imported };

    explicit TfrmPersonList(QWidget *parent = nullptr);

    // Shows the dialog modally, centred on the main window, for activity `activityId` whose list
    // is `currentPath`. On OK the result is applied (pl.txt written when generated) and the new
    // list path returned; false on Cancel, with nothing changed.
    bool choose(QWidget *mainWindow, int activityId, const QString &currentPath, QString *newPath);

    // The main window's entrant-list command: refused with the in-progress warning while a draw
    // run is in progress, otherwise the dialog; on OK the activity's list path is replaced. Returns
    // true when the path was replaced (the caller then shows it in edtPersonList).
    bool entrantListCommand(QWidget *mainWindow, ActivityModel &activity);

    ResultKind resultKind() const { return m_kind; }
    bool generating() const { return m_generating; }

    QTabWidget *pcMain = nullptr;
    QWidget *tsGenerate = nullptr;
    QWidget *tsFile = nullptr;
    QSpinBox *seMin = nullptr;
    QSpinBox *seMax = nullptr;
    QSpinBox *se1 = nullptr;
    QPushButton *btnGenerate = nullptr;
    QProgressBar *pbGenerate = nullptr;
    QPushButton *btnStop = nullptr;
    config::LinesBox *memNumbers = nullptr;
    QLineEdit *edtFile = nullptr;
    QToolButton *btnFile = nullptr;
    QLabel *lblHint = nullptr;
    QPlainTextEdit *memPreview = nullptr;
    SheetImportPage *tsSheet = nullptr; // lists from spreadsheets and CSV files
    QLabel *lblPreviewInfo = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    void FormShow(const QString &currentPath);
    void btnGenerateClick();
    void btnStopClick();
    void btnFileClick();
    void btnSheetClick();
    void btnOKClick();

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool loadPreview(const QString &path, QString *error);
    void setGenerating(bool on);
    // Offers to drop the repeated lines of the list file the dialog is about to give the activity.
    // False when the operator should stay in the dialog (the file could not be rewritten). A file
    // the dialog has not just written itself is kept as it was beside it first.
    bool offerRepeatRemoval(const QString &path, bool justWritten);

    int m_activityId = 1;
    ResultKind m_kind = ResultKind::Generated;
    QString m_resultPath;
    bool m_generating = false;
    bool m_stopRequested = false;
};

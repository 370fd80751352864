#pragma once
#include <QDialog>

class QListWidget;
class QPushButton;

namespace magic {

class TfrmImp;

// "选择中奖动画": the animations of the Magic folder, to preview, import and choose one.
// Created once; the list is read again at every showing.
class TfrmMagicset : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMagicset(QWidget *parent = nullptr);

    // Shows the chooser centred on `owner`; the chosen animation name, or empty when cancelled.
    QString choose(QWidget *owner);
    // The selected item's caption, or empty.
    QString selectedName() const;
    void fillList();

    QListWidget *ListView1 = nullptr;
    QPushButton *btnImport = nullptr;
    QPushButton *btnPreview = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    TfrmImp *frmImp = nullptr;

    void btnImportClick();
    void btnPreviewClick();
    void btnOKClick();

protected:
    void showEvent(QShowEvent *e) override;
};

} // namespace magic

#pragma once
// The main window's test fixture: a fresh store, the window made on first use, every dialog
// scripted, and the few steps the cases share.
#include "TestUtil.h"
#include "activity/ActivityStore.h"
#include "config/ClassEditor.h"
#include "config/OptionsPanel.h"
#include "config/SpinEdit.h"
#include "config/TfrmAbout.h"
#include "config/TfrmPersonList.h"
#include "config/TfrmWin.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "results/Tfrmview.h"
#include "store/Runner.h"
#include "transfer/ActivityTransfer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QFontDialog>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <sqlite3.h>

namespace configtest
{

inline const QString kWarningRun = QString::fromUtf8(classlist::kInProgressWarning);

class MainWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Dialogs::setScripted(true);
        st = std::make_unique<testutil::TempStore>();
        // Each case builds the classes it needs.
        ASSERT_TRUE(exec("delete from w_bingoclass"));
    }
    void TearDown() override
    {
        w.reset();
        st.reset();
        Dialogs::setScripted(false);
    }

    TfrmWin &window()
    {
        if (!w) {
            w = std::make_unique<TfrmWin>();
            EXPECT_TRUE(w->created());
        }
        return *w;
    }

    bool exec(const QString &sql) { return store::runSql(st->qry, sql, true); }
    // The first column of the first row, straight from the file.
    QString text(const QString &sql)
    {
        sqlite3_stmt *stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(st->db.handle(), sql.toUtf8().constData(), -1, &stmt, nullptr), SQLITE_OK)
            << sql.toStdString();
        QString out = QStringLiteral("<none>");
        if (stmt && sqlite3_step(stmt) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        return out;
    }
    int count(const QString &sql) { return text(sql).toInt(); }

    void switchTo(int index) { window().tc->setCurrentIndex(index); }
    // Through the other activity and back: a save of the shown one, then its load from disk.
    void roundTrip()
    {
        const int here = window().tc->currentIndex();
        switchTo(here == 0 ? 1 : 0);
        switchTo(here);
    }
    QStringList classNames()
    {
        QStringList out;
        for (int i = 0; i < window().classEditor().tvClass->count(); ++i)
            out << window().classEditor().tvClass->item(i)->text();
        return out;
    }
    // n new classes appended at the bottom (新奖项, 新奖项1, …), the last one selected: each is added
    // above the selected one and then moved down below it.
    void addClasses(int n)
    {
        for (int i = 0; i < n; ++i) {
            window().classEditor().btnAddClass->click();
            window().classEditor().btnDownClass->click();
        }
    }
    void selectRow(int row) { window().classEditor().tvClass->setCurrentRow(row); }
    // Puts activity `id` into a draw run at (cls, num) with one winner record.
    void startRun(int id, int cls, int num)
    {
        ASSERT_TRUE(
            exec(QString("insert into w_run(bingoid,btime,curclass,curbingonum) values(%1,'2024-01-01 10:00:00',%2,%3)")
                     .arg(id)
                     .arg(cls)
                     .arg(num)));
        const QString run = QString::number(st->qry.lastInsertId());
        ASSERT_TRUE(exec("insert into w_rundetail(runid,classid,classname,bingoperson,personline) values(" + run +
                         ",0,'x','x',0)"));
        ASSERT_TRUE(exec("update w_bingo set runid=" + run + " where id=" + QString::number(id)));
    }
    QList<Dialogs::Shown> messages()
    {
        QList<Dialogs::Shown> out;
        for (const Dialogs::Shown &s : Dialogs::shown()) {
            if (s.kind == "message")
                out << s;
        }
        return out;
    }

    std::unique_ptr<testutil::TempStore> st;
    std::unique_ptr<TfrmWin> w;
};

} // namespace configtest

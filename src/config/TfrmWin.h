#pragma once
#include "config/Activity.h"
#include "sound/MediaPlayer.h"
#include "store/FontSpec.h"
#include "store/Query.h"

#include <QMainWindow>

class QTabBar;

// The main window: six activity tabs sharing one set of controls. It owns what every window
// shares: the connection `db_tv`, the query object `qry`, the shared font and the activity shown.
class TfrmWin : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmWin(QWidget *parent = nullptr);
    ~TfrmWin() override;

    // False when the database could not be opened during creation: the program then ends.
    bool created() const { return m_created; }

    store::Database db_tv;
    store::Query qry{&db_tv};
    store::SharedFont sharedFont;
    ActivityModel activity;
    sound::MediaPlayer mp; // the one media player of the background and win music

    QTabBar *tc = nullptr;
    int tcTag = 0; // tab guard: 1 while the program changes tabs without saving the one left

    int currentActivityId() const;
    // Save the current activity; always true.
    bool saveCurrentActivity();
    // The tab change to index k: save (unless guarded), then load.
    void tcChanging(int newIndex);

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void loadActivity(int tabIndex);
    bool FormCreate();

    bool m_created = false;
    int m_shownTab = -1;
};

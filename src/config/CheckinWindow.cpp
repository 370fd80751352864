/*
 * Staff dialog for check-in to one activity. It chooses which list fields guests type and how they
 * are shown, opens and closes the desk's service, projects the screen, and handles arrivals by
 * hand. Each action goes to the Desk or its store and then calls refresh(), which a one-second
 * timer also runs. refresh() sets the state text and enables controls according to whether this
 * activity, another one or none is serving. It rebuilds the arrivals table only when the row count
 * differs from m_shownRows; actions set that to -1 to force a rebuild.
 */
#include "config/CheckinWindow.h"

#include "checkin/Addresses.h"
#include "checkin/Desk.h"
#include "platform/Dialogs.h"

#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

CheckinWindow::CheckinWindow(checkin::Desk *desk, int activity, CheckinScreen::Look look, QWidget *parent)
    : QDialog(parent), m_desk(desk), m_activity(activity), m_look(std::move(look))
{
    setObjectName("CheckinWindow");
    setWindowTitle(QStringLiteral("现场签到 - %1").arg(m_look.title));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(820, 640);

    lblState = new QLabel(this);
    lblCount = new QLabel(this);
    QFont big = lblCount->font();
    big.setPointSize(big.pointSize() + 4);
    big.setBold(true);
    lblCount->setFont(big);
    lblAddresses = new QLabel(this);
    lblAddresses->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblAddresses->setWordWrap(true);

    auto spin = [this](int lo, int hi, int value) {
        auto *s = new QSpinBox(this);
        s->setRange(lo, hi);
        s->setValue(value);
        return s;
    };
    cbKey1 = new QComboBox(this);
    // The first key defaults to 0, which displays as 全部 through the special value text set below;
    // the second defaults to 4.
    seLast1 = spin(0, 12, 0);
    edtLabel1 = new QLineEdit(QStringLiteral("工号"), this);
    cbKey2 = new QComboBox(this);
    seLast2 = spin(0, 12, 4);
    edtLabel2 = new QLineEdit(QStringLiteral("手机号后四位"), this);
    cbName = new QComboBox(this);
    cbDetail = new QComboBox(this);
    // Ports are limited to 1024–65535, with 8080 as the starting value.
    sePort = spin(1024, 65535, 8080);
    edtWifiName = new QLineEdit(this);
    edtWifiPassword = new QLineEdit(this);
    edtWifiPassword->setEchoMode(QLineEdit::Password);
    for (QSpinBox *s : {seLast1, seLast2})
        s->setSpecialValueText(QStringLiteral("全部"));
    // What a screen reader (and the end-to-end test) calls them.
    const std::pair<QWidget *, const char *> names[] = {{cbKey1, "来宾输入①"},
                                                        {seLast1, "来宾输入①取后几位"},
                                                        {edtLabel1, "来宾输入①页面上叫"},
                                                        {cbKey2, "来宾输入②"},
                                                        {seLast2, "来宾输入②取后几位"},
                                                        {edtLabel2, "来宾输入②页面上叫"},
                                                        {cbName, "确认时显示"},
                                                        {cbDetail, "括号内显示"},
                                                        {sePort, "端口"},
                                                        {edtWifiName, "会场 Wi-Fi 名称"},
                                                        {edtWifiPassword, "会场 Wi-Fi 密码"}};
    for (const auto &[w, name] : names)
        w->setAccessibleName(QString::fromUtf8(name));
    lblCount->setObjectName("lblCount");
    lblState->setObjectName("lblState");

    auto *how = new QGridLayout;
    how->addWidget(new QLabel(QStringLiteral("来宾输入①："), this), 0, 0);
    how->addWidget(cbKey1, 0, 1);
    how->addWidget(new QLabel(QStringLiteral("取后几位："), this), 0, 2);
    how->addWidget(seLast1, 0, 3);
    how->addWidget(new QLabel(QStringLiteral("页面上叫："), this), 0, 4);
    how->addWidget(edtLabel1, 0, 5);
    how->addWidget(new QLabel(QStringLiteral("来宾输入②："), this), 1, 0);
    how->addWidget(cbKey2, 1, 1);
    how->addWidget(new QLabel(QStringLiteral("取后几位："), this), 1, 2);
    how->addWidget(seLast2, 1, 3);
    how->addWidget(new QLabel(QStringLiteral("页面上叫："), this), 1, 4);
    how->addWidget(edtLabel2, 1, 5);
    how->addWidget(new QLabel(QStringLiteral("确认时显示："), this), 2, 0);
    how->addWidget(cbName, 2, 1);
    how->addWidget(new QLabel(QStringLiteral("括号内显示："), this), 2, 2);
    how->addWidget(cbDetail, 2, 3);
    how->addWidget(new QLabel(QStringLiteral("端口："), this), 2, 4);
    how->addWidget(sePort, 2, 5);
    how->addWidget(new QLabel(QStringLiteral("会场 Wi-Fi 名称："), this), 3, 0);
    how->addWidget(edtWifiName, 3, 1);
    how->addWidget(new QLabel(QStringLiteral("密码："), this), 3, 2);
    how->addWidget(edtWifiPassword, 3, 3, 1, 3);

    auto button = [this](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(name);
        // With auto-default off, pressing Enter in a line edit does not click whichever button
        // last had focus.
        b->setAutoDefault(false);
        return b;
    };
    btnStart = button("btnStart", QStringLiteral("开始签到"));
    btnStop = button("btnStop", QStringLiteral("结束签到"));
    btnClear = button("btnClear", QStringLiteral("清除签到数据"));
    btnScreen = button("btnScreen", QStringLiteral("投影签到画面"));
    btnSelfTest = button("btnSelfTest", QStringLiteral("自测（本机浏览器打开）"));
    btnKiosk = button("btnKiosk", QStringLiteral("本机自助签到"));
    btnUndo = button("btnUndo", QStringLiteral("撤销签到"));
    btnFreePhone = button("btnFreePhone", QStringLiteral("允许此手机再签一人"));
    btnByHand = button("btnByHand", QStringLiteral("手工签到…"));
    auto *actions = new QHBoxLayout;
    for (QPushButton *b : {btnStart, btnStop, btnScreen, btnSelfTest, btnKiosk, btnClear})
        actions->addWidget(b);

    edtSearch = new QLineEdit(this);
    edtSearch->setPlaceholderText(QStringLiteral("查找来宾（姓名、工号…）"));
    tblArrivals = new QTableWidget(0, 4, this);
    tblArrivals->setHorizontalHeaderLabels(
        {QStringLiteral("签到时间"), QStringLiteral("来宾"), QStringLiteral("设备"), QStringLiteral("状态")});
    tblArrivals->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    tblArrivals->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblArrivals->setSelectionMode(QAbstractItemView::SingleSelection);
    tblArrivals->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *staff = new QHBoxLayout;
    staff->addWidget(edtSearch, 1);
    for (QPushButton *b : {btnByHand, btnUndo, btnFreePhone})
        staff->addWidget(b);

    auto *v = new QVBoxLayout(this);
    v->addWidget(lblState);
    v->addWidget(lblCount);
    v->addLayout(how);
    v->addLayout(actions);
    v->addWidget(lblAddresses);
    v->addLayout(staff);
    v->addWidget(tblArrivals, 1);

    connect(btnStart, &QPushButton::clicked, this, [this] { startCheckin(); });
    connect(btnStop, &QPushButton::clicked, this, &CheckinWindow::stopCheckin);
    connect(btnClear, &QPushButton::clicked, this, &CheckinWindow::clearCheckins);
    connect(btnScreen, &QPushButton::clicked, this, &CheckinWindow::showScreen);
    connect(btnUndo, &QPushButton::clicked, this, &CheckinWindow::undoSelected);
    connect(btnFreePhone, &QPushButton::clicked, this, &CheckinWindow::freeSelectedPhone);
    connect(btnByHand, &QPushButton::clicked, this, &CheckinWindow::checkInByHand);
    connect(btnSelfTest, &QPushButton::clicked, this, [this] {
        // Opens the page at the same address and current-slot token that phones would get, in this
        // laptop's browser.
        if (const checkin::Service *s = m_desk->service())
            QDesktopServices::openUrl(QUrl(s->address(bestHost(), QDateTime::currentSecsSinceEpoch())));
    });
    connect(btnKiosk, &QPushButton::clicked, this, [this] {
        if (const checkin::Service *s = m_desk->service())
            QDesktopServices::openUrl(QUrl(s->kioskAddress()));
    });
    connect(edtSearch, &QLineEdit::textChanged, this, [this] {
        // Resetting the row count forces the table to rebuild with the new filter, even though the
        // number of arrivals is unchanged.
        m_shownRows = -1;
        refresh();
    });

    fillFieldChoices();
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &CheckinWindow::refresh);
    m_timer->start();
    refresh();
}

void CheckinWindow::fillFieldChoices()
{
    QString error;
    // A failure to read the field names is kept and shown in the state label at the end.
    const QStringList names = m_desk->fieldNames(m_activity, &error);
    const checkin::Session s = m_desk->store().session(m_activity);
    for (QComboBox *c : {cbKey1, cbKey2, cbName, cbDetail}) {
        // Item data is the field number: 0 means the whole line (cbName only), -1 means not used
        // (cbKey2 and cbDetail), and i+1 stands for column i, so real fields are 1-based.
        c->clear();
        if (c == cbName)
            c->addItem(QStringLiteral("整行"), 0);
        if (c == cbKey2 || c == cbDetail)
            c->addItem(QStringLiteral("（不用）"), -1);
        for (int i = 0; i < names.size(); ++i)
            c->addItem(names[i], i + 1);
    }
    // Leaves the combo on its first item when the stored field is no longer offered, e.g. a column
    // number beyond the current list.
    auto select = [](QComboBox *c, int field) {
        const int at = c->findData(field);
        if (at >= 0)
            c->setCurrentIndex(at);
    };
    // Settings saved in the session win; the guesses below apply only when there is no valid saved
    // choice and at least two columns.
    if (s.how.valid()) {
        select(cbKey1, s.how.keys[0].field);
        seLast1->setValue(s.how.keys[0].lastChars);
        edtLabel1->setText(s.how.keys[0].label);
        if (s.how.keys.size() > 1) {
            select(cbKey2, s.how.keys[1].field);
            seLast2->setValue(s.how.keys[1].lastChars);
            edtLabel2->setText(s.how.keys[1].label);
        } else {
            select(cbKey2, -1);
        }
        select(cbName, s.how.nameField);
        select(cbDetail, s.how.detailField);
        sePort->setValue(s.port);
    } else if (names.size() >= 2) {
        // A sheet's columns by their names; else the usual list "工号 姓名 部门 手机": 工号 and
        // the phone's last four digits.
        auto named = [&](std::initializer_list<const char *> words, int fallback) {
            for (int i = 0; i < names.size(); ++i)
                for (const char *w : words)
                    if (names[i].contains(QString::fromUtf8(w)))
                        return i + 1;
            return fallback;
        };
        select(cbKey1, named({"工号", "编号", "员工号", "邀请码"}, 1));
        // Without a column named for a phone, the fallback is column 4 when there are four or more
        // columns, else column 2.
        select(cbKey2, named({"手机", "电话"}, names.size() >= 4 ? 4 : 2));
        select(cbName, named({"姓名", "名字"}, 2));
        // With fewer than three columns and no matching name, the detail falls back to -1, not
        // used.
        select(cbDetail, named({"部门", "单位"}, names.size() >= 3 ? 3 : -1));
    }
    if (!error.isEmpty())
        lblState->setText(error);
}

QString CheckinWindow::bestHost() const
{
    // Served on one address only: that is the one phones can reach.
    if (m_desk->bind() != QHostAddress(QHostAddress::AnyIPv4))
        return m_desk->bind().toString();
    const QList<checkin::NetAddress> all = checkin::laptopAddresses();
    // Otherwise the first address reported for the laptop is used. With none, it falls back to
    // loopback, which only the laptop itself can reach.
    return all.isEmpty() ? QStringLiteral("127.0.0.1") : all.first().address;
}

bool CheckinWindow::startCheckin()
{
    checkin::IdentifyBy how;
    // The first key is always added; the second only when its combo is not on -1.
    how.keys.append({cbKey1->currentData().toInt(), seLast1->value(), edtLabel1->text().trimmed()});
    if (cbKey2->currentData().toInt() >= 0)
        how.keys.append({cbKey2->currentData().toInt(), seLast2->value(), edtLabel2->text().trimmed()});
    how.nameField = cbName->currentData().toInt();
    how.detailField = cbDetail->currentData().toInt();
    QString error;
    // On failure, refresh() still runs, so the buttons reflect whatever state the desk is left in.
    if (!m_desk->open(m_activity, how, sePort->value(), &error)) {
        Dialogs::warning(this, QStringLiteral("无法开始签到：%1").arg(error));
        refresh();
        return false;
    }
    // The tooltip is set only when some guests cannot be reached, and gives their count.
    if (const checkin::GuestIndex *g = m_desk->guests(); g && g->unreachable() > 0)
        lblState->setToolTip(
            QStringLiteral("%1 位来宾的输入信息为空或与他人相同，只能由工作人员手工签到").arg(g->unreachable()));
    m_shownRows = -1;
    refresh();
    return true;
}

void CheckinWindow::stopCheckin()
{
    QString error;
    // Whatever close reports, refresh() runs next, so the controls show the desk's actual state.
    if (!m_desk->close(&error))
        Dialogs::warning(this, QStringLiteral("签到已停止，但状态无法保存：%1").arg(error));
    refresh();
}

void CheckinWindow::clearCheckins()
{
    if (!Dialogs::confirm(this, QStringLiteral("清除本活动的全部签到数据？此操作不能撤销。")))
        return;
    QString error;
    const bool ok = m_desk->clear(m_activity, &error);
    staffActionDone(ok, QStringLiteral("无法清除签到数据："), error);
}

// Arrival ids live in column 0's UserRole data; -1 means no row is selected.
qint64 CheckinWindow::selectedArrival() const
{
    const int row = tblArrivals->currentRow();
    const QTableWidgetItem *item = row >= 0 ? tblArrivals->item(row, 0) : nullptr;
    return item ? item->data(Qt::UserRole).toLongLong() : -1;
}

// Shared ending for staff actions. Undoing or freeing a phone changes a row's status but not the
// row count, so m_shownRows is reset to force the table to rebuild.
void CheckinWindow::staffActionDone(bool ok, const QString &failed, const QString &error)
{
    if (!ok)
        Dialogs::warning(this, failed + error);
    m_shownRows = -1;
    refresh();
}

void CheckinWindow::undoSelected()
{
    const qint64 id = selectedArrival();
    if (id < 0)
        return;
    QString error;
    const bool ok = m_desk->store().undo(id, &error);
    staffActionDone(ok, QStringLiteral("无法撤销："), error);
}

void CheckinWindow::freeSelectedPhone()
{
    const qint64 id = selectedArrival();
    if (id < 0)
        return;
    QString error;
    const bool ok = m_desk->store().freeDevice(id, &error);
    staffActionDone(ok, QStringLiteral("无法保存："), error);
}

void CheckinWindow::checkInByHand()
{
    const checkin::GuestIndex *g = m_desk->guests();
    if (!g || !m_desk->service()) {
        Dialogs::info(this, QStringLiteral("手工签到"), QStringLiteral("请先开始签到"));
        return;
    }
    const QString wanted = edtSearch->text().trimmed();
    QStringList items;
    QVector<qsizetype> entrants;
    // Collects at most 200 matches, or the first 200 guests when the search is empty. entrants
    // runs parallel to items, so the chosen index maps back to a guest index.
    for (qsizetype i = 0; i < g->size() && items.size() < 200; ++i)
        if (wanted.isEmpty() || g->line(i).contains(wanted, Qt::CaseInsensitive)) {
            items << g->line(i);
            entrants << i;
        }
    if (items.isEmpty()) {
        Dialogs::info(this, QStringLiteral("手工签到"), QStringLiteral("没有找到“%1”").arg(wanted));
        return;
    }
    const int chosen = Dialogs::choose(this, QStringLiteral("手工签到"), QStringLiteral("为哪位来宾签到？"), items, 0);
    // A negative result means the staff member cancelled the choice.
    if (chosen < 0)
        return;
    QString error;
    const bool ok = m_desk->checkInByHand(entrants[chosen], &error);
    staffActionDone(ok, QStringLiteral("无法签到："), error);
}

void CheckinWindow::showScreen()
{
    CheckinScreen::Look look = m_look;
    look.host = bestHost();
    look.wifiName = edtWifiName->text().trimmed();
    look.wifiPassword = edtWifiPassword->text();
    // The screen's parent is this dialog's parent, not the dialog itself, so closing this dialog,
    // which deletes itself, does not also delete the projector screen.
    auto *screen = new CheckinScreen(m_desk, look, parentWidget());
    // This dialog's window is passed, so the projector screen goes to a different monitor when
    // there is one.
    screen->showOnProjector(window());
}

void CheckinWindow::refresh()
{
    const bool serving = m_desk->servingActivity() == m_activity;
    // Another activity counts as serving only when some activity is serving and it is not this
    // one; it then disables Start for this one.
    const bool otherServing = m_desk->servingActivity() != 0 && !serving;
    const checkin::Session s = m_desk->store().session(m_activity);
    if (serving)
        lblState->setText(QStringLiteral("签到进行中（开始于 %1）").arg(s.opened));
    else if (s.state == checkin::Session::State::Closed)
        lblState->setText(QStringLiteral("签到已结束（%1）").arg(s.closed));
    else if (otherServing)
        lblState->setText(QStringLiteral("另一个活动的签到正在进行"));
    else
        lblState->setText(QStringLiteral("签到未开始"));
    const int present = m_desk->store().count(m_activity);
    // The total comes from the desk's guest index and is used only while this activity serves;
    // otherwise only the present count is shown.
    const qsizetype total = m_desk->guests() && serving ? m_desk->guests()->size() : 0;
    lblCount->setText(total ? QStringLiteral("已签到 %1 / %2").arg(present).arg(total)
                            : QStringLiteral("已签到 %1").arg(present));
    btnStart->setText(s.state == checkin::Session::State::Closed ? QStringLiteral("重新开始签到")
                                                                 : QStringLiteral("开始签到"));
    btnStart->setEnabled(!serving && !otherServing);
    btnStop->setEnabled(serving);
    btnClear->setEnabled(!serving);
    for (QPushButton *b : {btnScreen, btnSelfTest, btnKiosk, btnByHand})
        b->setEnabled(serving);
    for (QWidget *w : std::initializer_list<QWidget *>{cbKey1, seLast1, edtLabel1, cbKey2, seLast2, edtLabel2, cbName,
                                                       cbDetail, sePort})
        w->setEnabled(!serving);
    // The laptop's interfaces are asked once per opening of the page, not at every tick.
    const quint16 port = serving ? m_desk->service()->port() : 0;
    // While serving, addresses are rebuilt only when the port differs from the one last shown.
    // Stopping resets m_addressesPort to 0, so the next start always rebuilds them.
    if (serving && port == m_addressesPort) {
        // shown already
    } else if (serving) {
        m_addressesPort = port;
        QStringList lines;
        if (m_desk->bind() != QHostAddress(QHostAddress::AnyIPv4))
            lines << QStringLiteral("http://%1:%2").arg(bestHost()).arg(m_desk->service()->port());
        else
            for (const checkin::NetAddress &a : checkin::laptopAddresses())
                lines << QStringLiteral("http://%1:%2（%3）")
                             .arg(a.address)
                             .arg(m_desk->service()->port())
                             .arg(a.interface);
        lblAddresses->setText(lines.isEmpty() ? QStringLiteral("本机没有可用的网络连接：请连接会场网络或打开本机热点")
                                              : QStringLiteral("手机访问地址（第一个最可能）：") +
                                                    lines.join(QStringLiteral("　")));
    } else {
        m_addressesPort = 0;
        lblAddresses->setText(QStringLiteral("签到未开始时不提供签到页面。"));
    }

    const QVector<checkin::Arrival> all = m_desk->store().arrivals(m_activity);
    // Skips the rebuild on ordinary ticks when nothing has been added.
    if (all.size() == m_shownRows)
        return;
    m_shownRows = int(all.size());
    const QString wanted = edtSearch->text().trimmed();
    // Remembers the selected arrival's id, so the same arrival stays selected after the table is
    // rebuilt.
    const qint64 keep = tblArrivals->currentRow() >= 0 && tblArrivals->item(tblArrivals->currentRow(), 0)
                            ? tblArrivals->item(tblArrivals->currentRow(), 0)->data(Qt::UserRole).toLongLong()
                            : -1;
    tblArrivals->setRowCount(0);
    // Rows are listed from the back of the store's list. The search text filters them by the
    // arrival's line, ignoring case.
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        if (!wanted.isEmpty() && !it->line.contains(wanted, Qt::CaseInsensitive))
            continue;
        const int row = tblArrivals->rowCount();
        tblArrivals->insertRow(row);
        auto *time = new QTableWidgetItem(it->at);
        time->setData(Qt::UserRole, it->id);
        tblArrivals->setItem(row, 0, time);
        tblArrivals->setItem(row, 1, new QTableWidgetItem(it->line));
        // Arrivals without a device are shown as 签到台.
        tblArrivals->setItem(row, 2,
                             new QTableWidgetItem(it->device.isEmpty() ? QStringLiteral("签到台") : it->device));
        // Undone takes precedence: an undone arrival reads 已撤销 even if its phone was also freed.
        tblArrivals->setItem(row, 3,
                             new QTableWidgetItem(it->undone       ? QStringLiteral("已撤销")
                                                  : it->deviceFree ? QStringLiteral("已签到（手机可再签）")
                                                                   : QStringLiteral("已签到")));
        if (it->id == keep)
            tblArrivals->selectRow(row);
    }
}

#pragma once
// The main window's "导出活动" and "导入活动": the shown activity to one zip file and back, for
// the spare laptop or the venue. The work is transfer/ActivityTransfer; here only the questions,
// the file dialogs and what the window shows afterwards, all through Dialogs.
class TfrmWin;

namespace activityfiles
{

void exportShown(TfrmWin &win);
void importShown(TfrmWin &win);

} // namespace activityfiles

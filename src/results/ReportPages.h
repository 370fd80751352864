#pragma once
// The pages of a run's report, painted on any paged device: a PDF writer or a printer get the
// same layout. Painting only (QtGui); what the pages say comes from Report.
#include "results/Report.h"

#include <QString>

class QPagedPaintDevice;

namespace results
{

inline const QString kReportFilter = QStringLiteral("PDF 文件(*.pdf)|*.pdf");

// The font family the report is set in: a Chinese face chosen by name, so the output does not
// depend on what the system falls back to. Empty when none of them is installed.
QString reportFontFamily();

// A4 with the report's margins; a print dialog shown afterwards may still change them.
void prepareReportDevice(QPagedPaintDevice &device);

// Lays the report out on `device`'s page size and margins and paints it, page after page. The
// device must be fresh (nothing painted yet). Returns the number of pages, 0 when the device
// could not be painted on.
int paintReport(const RunReport &report, QPagedPaintDevice &device);

// The report as a PDF file (A4, the fonts embedded), replacing an existing file. A file that
// cannot be written is left as it was and the reason comes back in `error`.
bool writeReportPdf(const QString &fileName, const RunReport &report, QString *error = nullptr);

} // namespace results

// Generating entrant numbers: the generator alone, the file written on OK, and the whole
// "生成" action of the dialog filling its box.
#include "config/LinesBox.h"
#include "entrants/PersonList.h"
#include "config/TfrmPersonList.h"

#include <QApplication>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

// Each iteration builds a fresh generator from 1 to count and drains it in batches of 5,000 lines
// until atEnd, so every pass produces all count numbers. The items figure is iterations times
// count; with 1,000,000 and one iteration that is 1,000,000 numbers.
static void BM_GenerateNumbers(benchmark::State &state)
{
    const qint64 count = state.range(0);
    for (auto _ : state) {
        personlist::NumberGenerator gen(1, count, 8);
        QString out;
        while (!gen.atEnd())
            gen.appendLines(out, 5000);
        benchmark::DoNotOptimize(out.size());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_GenerateNumbers)->Arg(1000000)->Unit(benchmark::kMillisecond);

static void BM_WriteEntrantList(benchmark::State &state)
{
    const qint64 count = state.range(0);
    // The text is generated once, outside the timed loop, so only writeEntrantList is measured.
    // Each iteration writes the same pl.txt in the temporary folder again.
    personlist::NumberGenerator gen(1, count, 0);
    QString text;
    gen.appendLines(text, count);
    QTemporaryDir dir;
    for (auto _ : state) {
        QString error;
        if (!personlist::writeEntrantList(dir.filePath("pl.txt"), text, &error))
            state.SkipWithError("write failed");
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_WriteEntrantList)->Arg(1000000)->Unit(benchmark::kMillisecond);

static void BM_GenerateInDialog(benchmark::State &state)
{
    // The range is set, the generate tab chosen and the dialog shown before the loop, so the first
    // show and its layout are not timed.
    TfrmPersonList dlg;
    dlg.seMin->setValue(1);
    dlg.seMax->setValue(int(state.range(0)));
    dlg.pcMain->setCurrentWidget(dlg.tsGenerate);
    dlg.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        dlg.btnGenerateClick();
        QCoreApplication::processEvents(); // the box painted with its lines
        // A fast fill that loses lines is no fill: the box must hold every generated line.
        if (dlg.memNumbers->lineCount() != state.range(0)
            || dlg.memNumbers->view->line(state.range(0) - 1) != QString::number(state.range(0)))
            state.SkipWithError("the box does not hold every line");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// A single iteration gives one fill of each size.
BENCHMARK(BM_GenerateInDialog)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Offscreen is set only when unset, so a platform the caller chose stays in force.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

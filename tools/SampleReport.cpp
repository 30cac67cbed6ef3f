// gleanix-sample-report FILE.pdf
// Writes a one-page measurement report of the kind the metrology application uploads,
// for demonstrations and pictures of the report screen. Exit code 0 when written,
// 1 when the file cannot be written, 2 for a wrong command line.

#include "ToolHelp.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextStream>

namespace {

constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

const char* const Usage =
    "usage: gleanix-sample-report FILE.pdf\n"
    "\n"
    "Writes a sample measurement report (a PDF of one A4 page) to FILE.pdf, for\n"
    "demonstrations and pictures of the report screen. Exit code 0 when written, 1 when\n"
    "the file cannot be written, 2 for a wrong command line.\n";
// Dots per inch. All positions in the drawing code are in these dots, so Margin is 0.6 inch and
// RowHeight 0.3 inch; changing the resolution alone would rescale the whole layout.
constexpr int Resolution = 300;
constexpr int Margin = 180;
constexpr int RowHeight = 90;

struct SFeature {
    const char *name;
    double nominal;
    double actual;
    double tolerance;
};

// Just one row is out of tolerance, so that the report shows both results: Slot 2 deviates by
// 0.031 with 0.020 allowed.
const SFeature Features[] = {
    {"Bore 1  diameter", 42.000, 42.012, 0.025},  {"Bore 1  position X", 120.000, 119.994, 0.050},
    {"Bore 1  position Y", 80.000, 80.007, 0.050}, {"Face A  height Z", 35.500, 35.489, 0.020},
    {"Slot 2  width", 12.000, 12.031, 0.020},      {"Pin 3  diameter", 8.000, 7.996, 0.010},
    {"Sphere  center X", 250.000, 250.003, 0.010}, {"Sphere  center Y", -40.000, -39.998, 0.010},
};

// Hands the exit code back so that main can report and return in one statement.
int fail(const QString &text, int nExitCode)
{
    QTextStream(stderr) << "gleanix-sample-report: " << text << '\n';
    return nExitCode;
}

// Leaves the plain 10-point font set on the painter. drawFeatures builds its fonts from it and
// must therefore run afterwards.
void drawHeader(QPainter &painter, int nWidth)
{
    QFont title = painter.font();
    title.setPointSize(18);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(Margin, Margin + 60, QStringLiteral("Measurement Report"));
    // This is a copy of the title font, so bold has to be switched off again.
    QFont text = painter.font();
    text.setPointSize(10);
    text.setBold(false);
    painter.setFont(text);
    painter.drawText(Margin, Margin + 180, QStringLiteral("Part: HOUSING-4711   Operation: OP20   Machine: DMU 65"));
    painter.drawText(Margin, Margin + 260,
                     QStringLiteral("Measured: %1").arg(QDateTime::currentDateTime().toString(Qt::ISODate)));
    painter.drawLine(Margin, Margin + 310, nWidth - Margin, Margin + 310);
}

void drawFeatures(QPainter &painter, int nWidth)
{
    // One position for each header, in the same order; the loop below uses one index for both.
    const int nColumns[] = {Margin, Margin + 850, Margin + 1150, Margin + 1450, Margin + 1700, Margin + 1950};
    const QStringList headers{QStringLiteral("Feature"), QStringLiteral("Nominal"), QStringLiteral("Actual"),
                              QStringLiteral("Dev."), QStringLiteral("Tol. +/-"), QStringLiteral("Result")};
    // Text is placed by its baseline. The headers stand at 610, the eight rows from 700 to 1330,
    // and the closing line at 1390.
    int nY = Margin + 430;
    QFont bold = painter.font();
    bold.setBold(true);
    painter.setFont(bold);
    for (int nCol = 0; nCol < headers.size(); ++nCol)
        painter.drawText(nColumns[nCol], nY, headers.at(nCol));
    QFont normal = bold;
    normal.setBold(false);
    painter.setFont(normal);
    for (const SFeature &feature : Features) {
        nY += RowHeight;
        const double deviation = feature.actual - feature.nominal;
        // The sign of the deviation does not matter, and a deviation equal to the tolerance still
        // passes.
        const bool bInside = qAbs(deviation) <= feature.tolerance;
        // The result of the row before left the pen green or red.
        painter.setPen(Qt::black);
        painter.drawText(nColumns[0], nY, QString::fromLatin1(feature.name));
        painter.drawText(nColumns[1], nY, QString::number(feature.nominal, 'f', 3));
        painter.drawText(nColumns[2], nY, QString::number(feature.actual, 'f', 3));
        painter.drawText(nColumns[3], nY, QString::number(deviation, 'f', 3));
        painter.drawText(nColumns[4], nY, QString::number(feature.tolerance, 'f', 3));
        painter.setPen(bInside ? Qt::darkGreen : Qt::red);
        painter.drawText(nColumns[5], nY, bInside ? QStringLiteral("OK") : QStringLiteral("NOK"));
    }
    painter.setPen(Qt::black);
    painter.drawLine(Margin, nY + 60, nWidth - Margin, nY + 60);
}

} // namespace

int main(int argc, char *argv[])
{
    if (CToolHelp::asked(argc, argv))
        return CToolHelp::print(Usage);
    // The report is drawn without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform variable must be set by now, because this constructor loads the platform
    // plugin. A QGuiApplication is needed since the report draws text with fonts.
    QGuiApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // A name that looks like an option is a mistyped option, not the file wanted.
    if (args.size() != 2 || args.at(1).startsWith(QLatin1Char('-')))
        return fail(QStringLiteral("usage: gleanix-sample-report FILE.pdf (--help tells more)"), ExitUsage);
    // Page size and resolution are set before painting begins, as the width passed to the drawing
    // functions depends on both.
    QPdfWriter writer(args.at(1));
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(Resolution);
    writer.setTitle(QStringLiteral("Measurement Report"));
    QPainter painter;
    // Fails when the output file cannot be opened.
    if (!painter.begin(&writer))
        return fail(QStringLiteral("cannot write %1").arg(args.at(1)), ExitFailed);
    drawHeader(painter, writer.width());
    drawFeatures(painter, writer.width());
    // Ended by hand because the destructor would discard the result that decides the exit code.
    if (!painter.end())
        return fail(QStringLiteral("cannot write %1").arg(args.at(1)), ExitFailed);
    return 0;
}

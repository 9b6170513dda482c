#pragma once
// The printed sales report: a one-page A8 PDF (148 x 210 points, no margins) with a small
// "For Amusement Only" line, the title, today's date, the range and the figures.
#include <QString>

struct ReportInputs
{
    QString title;     // "QUORVANE" or "Veziriv"
    QString today;     // "dd/MM/yy"
    QString fromDate;  // as printed: "dd/MM/yy" before any range, then "yyyy-MM-dd"
    QString toDate;
    QString agent;
    QString sales, win, claim, end, comm, ntp;
};

namespace ReportDocument {
// The eight paragraphs in print order.
QStringList paragraphs(const ReportInputs &in);

// Deletes any file at path, then writes the document there and closes it. On failure
// returns false with the reason; the file is closed in every case.
bool write(const QString &path, const ReportInputs &in, QString *error);
}

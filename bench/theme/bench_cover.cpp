// Memory of one 48-point cover over a long listening session: resident memory after showing 5
// distinct pieces of 640 × 640 art and after 100, next to each other (goal: under 10 MB growth).
// Then the same with 1500 × 1500 art, which some tracks carry.
#include "CoverMemory.h"

#include <QGuiApplication>
#include <QQuickWindow>

#include <cstdio>

int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    bool met = true;
    for (const int side : {640, 1500}) {
        const QList<long> resident = CoverMemory::residentWhileShowing(side, {5, 100});
        if (resident.size() != 2) {
            std::fprintf(stderr, "the art did not show\n");
            return 1;
        }
        const double grownMB = (resident[1] - resident[0]) / 1024.0;
        std::printf(
            "%4d x %-4d art: resident after 5 URLs %6.1f MiB, after 100 %6.1f MiB, growth %5.1f MiB\n", side,
            side, resident[0] / 1024.0, resident[1] / 1024.0, grownMB);
        met = met && grownMB < 10;
    }
    std::printf("goal: growth under 10 MiB: %s\n", met ? "met" : "NOT met");
    return 0;
}

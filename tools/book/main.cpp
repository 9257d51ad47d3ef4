// veltrane-book: downloads a whole book into books.db, lists the books kept there and exports
// them.

#include "book_cli.h"

#include <QCoreApplication>

#include <iostream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<std::string> args;
    for (const QString& arg : QCoreApplication::arguments().mid(1))
        args.push_back(arg.toStdString());
    return veltrane::book::RunBookTool(args, std::cout, std::cerr);
}

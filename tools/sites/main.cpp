// veltrane-sites: lists, exports, imports and checks the reader's site profiles.

#include "sites_cli.h"

#include <QCoreApplication>

#include <iostream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<std::string> args;
    for (const QString& arg : QCoreApplication::arguments().mid(1))
        args.push_back(arg.toStdString());
    return veltrane::sites::RunSitesTool(args, std::cout, std::cerr);
}

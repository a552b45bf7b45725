/*
 * Runs the database command on the arguments after the program name.
 */
#include "server/db/DBTool.h"

#include <iostream>

int main(int argc, char** argv)
{
    return DBTool::run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}

// main.cpp: tarnovek's entry.
#include "tarnovek.h"

int main(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    narv::init_dir();
    narv::read_config_qor();
    return 0;
}

// main.cpp: kestrovane's entry.
#include "kestrovane.h"

int main(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    narv::init_dir();
    narv::read_config_qor();
    return 0;
}

// Entry point. For now it runs the engine start-up that exists and exits.
int main(int, char**)
{
    return 0;
}

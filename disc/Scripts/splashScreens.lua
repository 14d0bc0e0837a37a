-- The boot's splash screens, shown in order over white while the first
-- gamestates load: a picture (a texture name; "legal" becomes "legal_US" or
-- "legal_EU" by the region) fades in, shows and fades out; a movie plays
-- "<moviePath><filename>.thp" once through.
moviePath = "Movies/"

splashScreens = {
    { isMovie = false, filename = "legal" },
    { isMovie = true, filename = "intro" },
}

placeholder homeBtn_ENG.arc: the home-button menu stand-in reads only that this file is here

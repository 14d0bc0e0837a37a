placeholder homeBtn_SPA.arc: the home-button menu stand-in reads only that this file is here

#pragma once

// The tank state page opened over 400 and over 800 tanks, each with the
// same movements and readings; prints the open times and returns the
// ratio (800 / 400), which stays near 2 while the page is linear in tanks.
double TankPageGrowth();

// The package's entry: the addon built beside it.
'use strict';
module.exports = require('./ovra_project_addon.node');

export { SearchBar, type SearchBarProps } from './SearchBar';
export { f3Direction, keyboardLift, matchSnippet, stepIndex, visibleSuggestions, type Snippet } from './searchView';

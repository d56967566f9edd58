// The library's search field keeps what is typed to itself: a key stroke renders the field
// alone, and the page hears of the keyword once typing has paused.
import { Input } from 'antd';
import { Search } from 'lucide-react';
import { memo, useEffect, useState } from 'react';

import { promptKeywordDelayMs, useSettledValue } from '../pickers/queryPromptLibrary';

export interface PromptSearchFieldProps {
  placeholder: string;
  onSettled(keyword: string): void;
}

export const PromptSearchField = memo(function PromptSearchField({ placeholder, onSettled }: PromptSearchFieldProps) {
  const [text, setText] = useState('');
  const settled = useSettledValue(text, promptKeywordDelayMs);
  useEffect(() => onSettled(settled), [settled, onSettled]);
  return (
    <Input
      size="large"
      allowClear
      data-prompt-search
      prefix={<Search size={16} className="text-muted-foreground" aria-hidden />}
      placeholder={placeholder}
      value={text}
      onChange={(e) => setText(e.target.value)}
    />
  );
});
